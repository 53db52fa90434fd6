// The USD wrapper: stages opened privately or through the cache, and the allocator scopes.
#include <gtest/gtest.h>
#include <thread>
#include "CoreMinimal.h"
#include "TempFolder.h"
#include "Testing/UsdWrapperTesting.h"
#include "UnrealUSDWrapper.h"
#include "UsdFixtureFiles.h"
#include "UsdMemory.h"
#include "pxr/usd/usd/editContext.h"
#include "pxr/usd/usd/modelAPI.h"

namespace
{
	// Opens small layers through UnrealUSDWrapper and checks which opens share a stage, which
	// fail, and how allocator scopes are counted. The stage cache and the allocator counts outlive
	// a single test, so the fixture clears the cache around each test and the allocator test
	// resets the counts itself. The layer names a default prim because the tests reach World
	// through GetDefaultPrim.
	const std::string WrapperWorld = R"(#usda 1.0
(
    defaultPrim = "World"
)
def Xform "World"
{
}
)";

	// TearDown runs before the Folder member is destroyed, so cached stages are dropped while the
	// folder object is still there.
	class FUsdWrapperTest : public testing::Test
	{
	protected:
		void SetUp() override { UE::Testing::ClearUsdStageCache(); }
		void TearDown() override { UE::Testing::ClearUsdStageCache(); }
		FTempFolder Folder;
	};
}

TEST_F(FUsdWrapperTest, OpensEveryLayerFormAndTestsFalseForWhatIsNoStage)
{
	for (const EUsdFixtureForm Form : {EUsdFixtureForm::Text, EUsdFixtureForm::Binary, EUsdFixtureForm::Package})
	{
		SCOPED_TRACE(FString(UsdFixtureFormName(Form)).ToUtf8());
		const FString Path = WriteUsdFixture(Folder.Path(), TEXT("world"), WrapperWorld, Form);
		FScopedUsdAllocs Allocs;
		const UE::FUsdStage Stage = UnrealUSDWrapper::OpenStage(*Path, EUsdInitialLoadSet::LoadAll, false);
		ASSERT_TRUE(Stage);
		EXPECT_TRUE(Stage->GetDefaultPrim().IsValid());
		EXPECT_EQ(Stage.GetRootLayerRealPath().IsEmpty(), false);
	}
	UsdTestWriter::WriteFile((Folder / TEXT("garbage.usda")).ToUtf8(), "this is not a layer");
	// The scope inside the loop ended with each pass, so the failing opens need one of their own.
	FScopedUsdAllocs Allocs;
	EXPECT_FALSE(UnrealUSDWrapper::OpenStage(*(Folder / TEXT("garbage.usda")), EUsdInitialLoadSet::LoadAll, false));
	EXPECT_FALSE(UnrealUSDWrapper::OpenStage(*(Folder / TEXT("missing.usda")), EUsdInitialLoadSet::LoadAll, false));
	EXPECT_FALSE(UnrealUSDWrapper::OpenStage(TEXT(""), EUsdInitialLoadSet::LoadAll, false));
}

TEST_F(FUsdWrapperTest, OnlyCachedOpensShareAStageAndItsSessionEdits)
{
	const FString Path = WriteUsdFixture(Folder.Path(), TEXT("world"), WrapperWorld, EUsdFixtureForm::Text);
	FScopedUsdAllocs Allocs;
	const UE::FUsdStage Cached = UnrealUSDWrapper::OpenStage(*Path, EUsdInitialLoadSet::LoadAll, true);
	ASSERT_TRUE(Cached);
	EXPECT_EQ(UE::Testing::UsdStageCacheSize(), 1);
	{
		// Sends the edit to the session layer, which lives in memory and not in the file. The
		// block ends the context, which puts the previous edit target back.
		const pxr::UsdEditContext Session(Cached.GetUsdStage(), pxr::UsdEditTarget(Cached->GetSessionLayer()));
		ASSERT_TRUE(pxr::UsdModelAPI(Cached->GetDefaultPrim()).SetKind(pxr::TfToken("component")));
	}
	const UE::FUsdStage Again = UnrealUSDWrapper::OpenStage(*Path, EUsdInitialLoadSet::LoadAll, true);
	EXPECT_EQ(Again, Cached) << "a cached open shares the stage";

	const UE::FUsdStage Private = UnrealUSDWrapper::OpenStage(*Path, EUsdInitialLoadSet::LoadAll, false);
	ASSERT_TRUE(Private);
	EXPECT_NE(Private, Cached);
	pxr::TfToken Kind;
	EXPECT_FALSE(pxr::UsdModelAPI(Private->GetDefaultPrim()).GetKind(&Kind)) << "a private open sees the file, not the cached stage's session layer";
	EXPECT_EQ(UE::Testing::UsdStageCacheSize(), 1) << "a private open is not kept";

	// The fourth argument forces the reload. Cached still holds the old stage, so the new one
	// cannot turn up at the same address and compare equal by chance.
	const UE::FUsdStage Reloaded = UnrealUSDWrapper::OpenStage(*Path, EUsdInitialLoadSet::LoadAll, true, true);
	EXPECT_NE(Reloaded, Cached) << "a forced reload reads the file anew";
	EXPECT_EQ(UnrealUSDWrapper::OpenStage(*Path, EUsdInitialLoadSet::LoadAll, true), Reloaded) << "and takes the cached stage's place";
}

TEST_F(FUsdWrapperTest, AllocatorScopesNestPerThreadAndAStrayCloseChangesNothing)
{
	// Earlier opens in the same process may have been counted, and the exact totals below need to
	// start from zero.
	UE::Testing::ResetUsdAllocatorCounts();
	EXPECT_EQ(UE::Testing::UsdAllocatorDepth(), 0);
	EXPECT_FALSE(FUsdMemoryManager::IsAllocatorActive());
	EXPECT_TRUE(FUsdMemoryManager::ActivateAllocator(EUsdActiveAllocator::System));
	{
		FScopedUsdAllocs Inner;
		EXPECT_EQ(UE::Testing::UsdAllocatorDepth(), 2);
		// Starts at -1 so that the 0 read later can only have been written by the other thread.
		int32 OtherThreadDepth = -1;
		std::thread Other([&OtherThreadDepth] { OtherThreadDepth = UE::Testing::UsdAllocatorDepth(); });
		Other.join();
		EXPECT_EQ(OtherThreadDepth, 0) << "scopes belong to their thread";
	}
	EXPECT_TRUE(FUsdMemoryManager::DeactivateAllocator(EUsdActiveAllocator::System));
	// The matching close has already brought the depth from 1 to 0, so this one finds nothing to
	// close: it returns false and is counted, and the depth stays at 0 instead of going to -1.
	EXPECT_FALSE(FUsdMemoryManager::DeactivateAllocator(EUsdActiveAllocator::System));
	EXPECT_EQ(UE::Testing::UsdAllocatorDepth(), 0);
	EXPECT_EQ(UE::Testing::UsdUnbalancedDeactivations(), 1);

	const FString Path = WriteUsdFixture(Folder.Path(), TEXT("world"), WrapperWorld, EUsdFixtureForm::Text);
	EXPECT_TRUE(UnrealUSDWrapper::OpenStage(*Path, EUsdInitialLoadSet::LoadAll, false));
	EXPECT_EQ(UE::Testing::UsdOpensOutsideAllocator(), 1) << "an open without a scope is counted";
	UE::Testing::ResetUsdAllocatorCounts();
}
