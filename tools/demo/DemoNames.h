#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Word lists the demo folder is made of: people, places, workplaces and the texts of
// inquiries. Everything is invented but shaped like the letters a district archive gets.
namespace velmora::demo {

// --- people ---

const QStringList& maleFirstNames();
const QStringList& femaleFirstNames();

struct Patronymic {
    QString father; // the first name it comes from
    QString male;
    QString female;
};
const QList<Patronymic>& patronymics();

// Masculine forms; feminineSurname() gives the form for a woman.
const QStringList& surnames();
// Иванов -> Иванова, Покровский -> Покровская, Толстой -> Толстая; Шевчук, Седых stay.
QString feminineSurname(const QString& masculine);

// The staff of the demo office. Passwords are deliberately trivial and printed at the end.
struct StaffMember {
    QString name;
    QString password;
    int role = 0; // v_user.access
    QString department;
    QString position;
    QString phone;
    bool hidden = false; // dismissed
    int executiveWeight = 0; // share of the inquiries this person is responsible for
    int registrarWeight = 0; // share of the inquiries this person registers
};
const QList<StaffMember>& staff();

// Settings rows of the demo office.
QString establishment();
QString directorName();
QString directorPosition();

// --- places ---

// The office's region, as the address dialog lists it.
QString regionName();
// The short form used in addresses typed by hand.
QString regionShort();

struct Settlement {
    QString name;     // with its prefix, as cities.dat lists it: "г. Ржев"
    QString index;    // postal code
    QString district; // municipal district, as regions.dat lists it
};
const QList<Settlement>& settlements();
// Municipal districts (regions.dat).
const QStringList& districts();
// Villages, already with their prefix ("д. Хорошево"), for texts about the countryside.
const QStringList& villages();
const QStringList& streets();
// Complete addresses outside the region, for applicants who moved away.
const QStringList& distantAddresses();

// --- workplaces and schools ---

struct Workplace {
    QString at; // prepositional, with its preposition: "в колхозе «Рассвет» Ржевского района"
    QString of; // genitive: "колхоза «Рассвет» Ржевского района"
};
const QList<Workplace>& workplaces();
const QList<Workplace>& schools();
const QStringList& awards(); // instrumental: "медалью «Ветеран труда»"

// --- organisations that write to the archive ---

struct Organisation {
    QString name;
    QString address;
    QString statusName; // v_status name it is filed under
    QString contact;
    bool asksAboutPeople = false; // sends social-legal requests on behalf of citizens
};
const QList<Organisation>& organisations();

// --- texts of inquiries ---

// Topic families. A topic of v_topic belongs to the first family whose key occurs in its name.
struct TopicFamily {
    QString key;        // lower-case stem searched in v_topic.topic_name
    int personWeight;   // how often social-legal inquiries are about it
    int thematicWeight; // how often thematic inquiries are about it
};
const QList<TopicFamily>& topicFamilies();

// Text patterns per family. Placeholders: {work} workplace (prepositional), {workof} workplace
// (genitive), {school}, {schoolof}, {years} "1975–1980 гг.", {year} "1993 г.", {village},
// {city}, {award}, {number}, {date}.
struct TextPattern {
    QString family;
    QString subject; // thematic inquiries: the subject line
    QString content; // the content line (for social-legal ones the only text besides the name)
};
const QList<TextPattern>& thematicPatterns();
const QList<TextPattern>& personPatterns();

// Reasons people give for a social-legal request, appended to the content now and then.
const QStringList& purposes();

const QStringList& orderTasks();     // work_desc of orders
const QStringList& documentTitles(); // titles of archival cases cited in answers
const QStringList& notes();          // occasional journal notes
const QStringList& executiveNotes(); // occasional executive's notes

} // namespace velmora::demo
