#pragma once

#include "app/Clock.h"
#include "data/DataModule.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace velmora::test {

// A new office's base folder (schema and database made from sqlite.sql) with "today" fixed
// at 10 March 2026 and the data module started on it.
class OfficeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::setToday(QDate(2026, 3, 10));
        folder.makeOffice();
        dm = std::make_unique<DataModule>(folder.path());
        dm->DataModuleCreate();
    }
    void TearDown() override { Clock::setToday(QDate()); }

    TempFolder folder;
    std::unique_ptr<DataModule> dm;
};

} // namespace velmora::test
