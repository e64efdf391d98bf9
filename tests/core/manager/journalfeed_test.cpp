// SPDX-License-Identifier: GPL-3.0-or-later

#include "manager/journalfeed.h"

#include "core/acquisition/runfixture.h"
#include "store/runjournal.h"

using namespace dolab;
using namespace dolab::test;

namespace {

class JournalFeedTest : public RunFixture {
protected:
    journal::Content journalContent() {
        runs->waitForWrittenForTest();
        journal::Content content;
        QString error;
        EXPECT_TRUE(journal::read(dir.filePath("history.json"), &content, &error));
        return content;
    }
};

}  // namespace

// The samples of the run in progress reach the journal at each batch, before the run ends;
// samples outside a run do not, and ending the run adds no second copy.
TEST_F(JournalFeedTest, TheRunInProgressIsJournaledAtEachBatch) {
    addDevice("t", "Temp-02");
    journalRunsAsTheyGrow(*rc, *runs);
    client.notify("t", genericPayload({1.5f}));
    rc->tick();
    EXPECT_TRUE(journalContent().runs.empty());

    ASSERT_TRUE(rc->pressStart());
    client.notify("t", genericPayload({20.5f, 21.0f}));
    rc->tick();
    client.notify("t", genericPayload({21.5f}));
    rc->tick();
    journal::Content during = journalContent();
    ASSERT_EQ(during.runs.size(), 1u);
    EXPECT_TRUE(during.runs[0]->unfinished);
    ASSERT_EQ(during.runs[0]->devices.size(), 1u);
    EXPECT_EQ(during.runs[0]->devices[0].data.toVector(), (std::vector<double>{20.5, 21.0, 21.5}));

    client.notify("t", genericPayload({22.0f}));  // arrives after the last batch, before Stop
    ASSERT_TRUE(rc->pressStart());
    settleHistory();
    const journal::Content after = journalContent();
    ASSERT_EQ(after.runs.size(), 1u);
    EXPECT_FALSE(after.runs[0]->unfinished);
    EXPECT_EQ(*after.runs[0], *runs->runs()[0]);
    EXPECT_EQ(after.runs[0]->devices[0].data.size(), 4u);
}
