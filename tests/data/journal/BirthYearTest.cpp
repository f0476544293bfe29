#include "data/journal/BirthYear.h"

#include <gtest/gtest.h>

using namespace velmora;

// What a clerk may type as a year of birth, and what each window says about the rest.
TEST(BirthYear, FourDigitsNotInTheFuture)
{
    const struct {
        const char* typed;
        const char* problem; // beginning of the message; nullptr: accepted
    } cases[] = {
        {"", nullptr},
        {"  ", nullptr},
        {"1931", nullptr},
        {" 1931 ", nullptr},
        {"1500", nullptr},
        {"2026", nullptr},
        {"193", "Год рождения «193» указан неверно"},
        {"19311", "Год рождения «19311» указан неверно"},
        {"1931 г.", "Год рождения «1931 г.» указан неверно"},
        {"2027", "Год рождения 2027 невозможен"},
        {"1499", "Год рождения 1499 невозможен"},
    };
    for (const auto& c : cases) {
        const QString problem = birthyear::problem(QString::fromUtf8(c.typed), 2026);
        if (!c.problem)
            EXPECT_TRUE(problem.isEmpty()) << c.typed << ": " << problem.toStdString();
        else
            EXPECT_TRUE(problem.startsWith(QString::fromUtf8(c.problem))) << c.typed << ": " << problem.toStdString();
    }
    EXPECT_EQ(birthyear::yearOf(QStringLiteral("1931")), 1931);
    EXPECT_EQ(birthyear::yearOf(QStringLiteral("0")), 0);
    EXPECT_EQ(birthyear::yearOf(QString()), 0);
}
