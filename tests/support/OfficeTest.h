#pragma once

#include "app/Clock.h"
#include "data/DataModule.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace velmora::test {

// A new office's base folder (schema and database made from the creation script) with "today"
// fixed at 10 March 2026 and the data module started on it.
template <class Base>
class OfficeFixture : public Base {
protected:
    virtual Backend backend() const { return Backend::Sqlite; }
    void SetUp() override
    {
        if (backend() == Backend::Postgres && !testServer())
            GTEST_SKIP() << "no test server (VELMORA_TEST_SERVER): scripts/test starts one";
        Clock::setToday(QDate(2026, 3, 10));
        folder.useBackend(backend());
        folder.makeOffice();
        dm = std::make_unique<DataModule>(folder.path());
        dm->DataModuleCreate();
    }
    void TearDown() override { Clock::setToday(QDate()); }

    TempFolder folder;
    std::unique_ptr<DataModule> dm;
};

class OfficeTest : public OfficeFixture<::testing::Test> {};

// The same office on each backend: suites deriving from it use TEST_P and VELMORA_ON_BOTH_BACKENDS.
class OfficeTestOnBoth : public OfficeFixture<::testing::TestWithParam<Backend>> {
protected:
    Backend backend() const override { return GetParam(); }
};

} // namespace velmora::test

#define VELMORA_ON_BOTH_BACKENDS(Suite)                                                                     \
    INSTANTIATE_TEST_SUITE_P(Backends, Suite, ::testing::Values(velmora::Backend::Sqlite, velmora::Backend::Postgres), \
                             velmora::test::backendName)
