#include <gtest/gtest.h>

#include "ultis/listcambien.h"

using namespace dolab;

TEST(Catalogue, HasTwentyEightEntries) { EXPECT_EQ(cambiens().size(), 28); }
