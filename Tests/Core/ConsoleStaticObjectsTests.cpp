/*
 * Checks that a console variable and a console command defined as namespace-scope objects register
 * themselves during static initialisation. The test finds the variable under a lower-case name,
 * then drives both through user input: a bare variable name prints the value, a name with a number
 * sets it, and a command name runs its lambda.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "HAL/IConsoleManager.h"
#include "Misc/StringOutputDevice.h"

namespace Tesku::Private::ConsoleStaticObjectsTests
{
	int32 CountedRuns = 0;

	// Made while the test binary loads, before any test runs.
	TAutoConsoleVariable<int32> CVarLoadedWithTheBinary(TEXT("Tesku.Test.LoadedWithTheBinary"), 7, TEXT("Registered at load."));
	FAutoConsoleCommand CountRunsCommand(TEXT("Tesku.Test.CountRuns"), TEXT("Counts its runs."),
		FConsoleCommandDelegate::CreateLambda([]() { ++CountedRuns; }));
}

TEST(FConsoleStaticObjectsTest, AreRegisteredWhileTheirLibraryLoads)
{
	namespace Statics = Tesku::Private::ConsoleStaticObjectsTests;
	IConsoleManager& Console = IConsoleManager::Get();
	IConsoleVariable* Variable = Console.FindConsoleVariable(TEXT("tesku.test.loadedwiththebinary"));
	ASSERT_NE(Variable, nullptr);
	EXPECT_EQ(Variable->GetInt(), 7);
	EXPECT_EQ(Statics::CVarLoadedWithTheBinary.GetValueOnGameThread(), 7);

	FStringOutputDevice Shown;
	EXPECT_TRUE(Console.ProcessUserConsoleInput(TEXT("Tesku.Test.LoadedWithTheBinary"), Shown, nullptr));
	EXPECT_NE(Shown.Find(TEXT("Tesku.Test.LoadedWithTheBinary = \"7\"")), INDEX_NONE) << TCHAR_TO_UTF8(*Shown);

	EXPECT_TRUE(Console.ProcessUserConsoleInput(TEXT("Tesku.Test.LoadedWithTheBinary 9"), Shown, nullptr));
	EXPECT_EQ(Statics::CVarLoadedWithTheBinary.GetValueOnGameThread(), 9);

	// The count is compared with its value just before the input, so only the run started here
	// matters.
	const int32 Before = Statics::CountedRuns;
	EXPECT_TRUE(Console.ProcessUserConsoleInput(TEXT("tesku.test.countruns"), Shown, nullptr));
	EXPECT_EQ(Statics::CountedRuns, Before + 1);
}
