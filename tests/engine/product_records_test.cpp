// The product record's version and flags, and the records of which a
// database holds at most one.
#include "engine/product_records.h"

#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace vel::testing {
namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

using ProductRecords = EngineTest;

TEST_F(ProductRecords, VersionAndFlagsComeFromTheIndexedProductRecord) {
  EXPECT_EQ(ProductFlags(db()), 0u);  // no product record yet
  Record* product = Product(kProductNoLanguageDialog | kProductWebPackage);
  Set(*product, rec::inst::VersionHigh, 0x000A0002u);  // 10.2
  Set(*product, rec::inst::VersionLow, 0x1F400007u);   // build 8000, revision 7
  EXPECT_EQ(ProductFlags(db()), 0u);  // not indexed yet
  Index();
  EXPECT_EQ(ProductRecord(db()), product);
  EXPECT_EQ(ProductFlags(db()), kProductNoLanguageDialog | kProductWebPackage);
  ProductVersion version = ProductVersionOf(*product);
  EXPECT_EQ(version.major, 10);
  EXPECT_EQ(version.minor, 2);
  EXPECT_EQ(version.build, 8000);
  EXPECT_EQ(version.revision, 7);
}

TEST_F(ProductRecords, SingleRecordsAreFoundByType) {
  EXPECT_EQ(SingleRecord(db(), rec::reqs::kTag), nullptr);
  Record* requirements = Add(rec::reqs::kTag);
  Record* customer = Add(rec::cust::kTag);
  Add(rec::lang::kTag);
  EXPECT_EQ(SingleRecord(db(), rec::reqs::kTag), requirements);
  EXPECT_EQ(SingleRecord(db(), rec::cust::kTag), customer);
  EXPECT_EQ(SingleRecord(db(), rec::pres::kTag), nullptr);
  // The customer values of this run live beside the record.
  RuntimeFields<CustomerRuntime>(*customer).Values[2] = L"ACME";
  EXPECT_EQ(FindRuntimeFields<CustomerRuntime>(*customer)->Values[2], L"ACME");
}

}  // namespace
}  // namespace vel::testing
