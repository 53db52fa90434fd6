// The user's folders, the environment, the program's identity, and the refused URL launch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformProcess.h"
#include "Testing/ProcessTesting.h"
#include "TeskuTestHelpers.h"

namespace
{
	/** Sets an environment variable for one test and puts the old value back. */
	struct FScopedEnv
	{
		FString Name;
		// An unset variable reads as empty, and setting an empty value removes it, so a variable
		// that was unset is unset again afterwards.
		FString Old;
		FScopedEnv(const TCHAR* InName, const TCHAR* Value) : Name(InName), Old(FPlatformMisc::GetEnvironmentVariable(InName))
		{
			FPlatformMisc::SetEnvironmentVar(*Name, Value);
		}
		~FScopedEnv() { FPlatformMisc::SetEnvironmentVar(*Name, *Old); }
	};
}

TEST(PlatformProcess, UserFoldersFollowTheEnvironment)
{
	// The shared test main points both folders into the test's own home.
	const FString TestHome = FPlatformMisc::GetEnvironmentVariable(TEXT("TESKU_TEST_HOME"));
	// Checked first, since an empty home would turn the expected folders into "/config/" and
	// "/documents/".
	ASSERT_FALSE(TestHome.IsEmpty());
	EXPECT_EQ(Utf8(FPlatformProcess::UserSettingsDir()), Utf8(TestHome + TEXT("/config/")));
	EXPECT_EQ(Utf8(FPlatformProcess::UserDir()), Utf8(TestHome + TEXT("/documents/")));

	struct FCase
	{
		const TCHAR* ConfigHome;
		const TCHAR* Documents;
		const TCHAR* Home;
		const char* ExpectedSettings;
		const char* ExpectedDocuments;
	};
	// Empty values remove the two folder variables, so the second and third cases fall back to
	// folders under HOME. The third shows that a slash already ending HOME is not doubled.
	const FCase Cases[] = {
		{TEXT("/x/cfg"), TEXT("/x/docs/"), TEXT("/h"), "/x/cfg/", "/x/docs/"},
		{TEXT(""), TEXT(""), TEXT("/home/someone"), "/home/someone/.config/", "/home/someone/Documents/"},
		{TEXT(""), TEXT(""), TEXT("/home/slash/"), "/home/slash/.config/", "/home/slash/Documents/"},
	};
	// The pointer is kept along with a copy of its text; comparing them after the loop shows
	// whether later calls overwrote the earlier answer.
	const TCHAR* Previous = FPlatformProcess::UserSettingsDir();
	const std::string PreviousText = Utf8(Previous);
	for (const FCase& Case : Cases)
	{
		// The three guards end with each pass, so the next case starts from the original
		// environment.
		FScopedEnv Config(TEXT("XDG_CONFIG_HOME"), Case.ConfigHome);
		FScopedEnv Docs(TEXT("XDG_DOCUMENTS_DIR"), Case.Documents);
		FScopedEnv Home(TEXT("HOME"), Case.Home);
		EXPECT_EQ(Utf8(FPlatformProcess::UserSettingsDir()), Case.ExpectedSettings);
		EXPECT_EQ(Utf8(FPlatformProcess::UserDir()), Case.ExpectedDocuments);
		EXPECT_EQ(Utf8(FPlatformProcess::UserHomeDir()), Utf8(FString(Case.Home).EndsWith(TEXT("/")) ? FString(Case.Home) : FString(Case.Home) + TEXT("/")));
	}
	EXPECT_EQ(Utf8(Previous), PreviousText) << "an answer handed out earlier stays valid";
}

TEST(PlatformMisc, EnvironmentVariables)
{
	EXPECT_EQ(Utf8(FPlatformMisc::GetEnvironmentVariable(TEXT("TESKU_SURELY_UNSET_VARIABLE"))), "");
	// Text crosses from UTF-16 to the environment's UTF-8 and back: the accented letter takes two
	// bytes, and the emoji's surrogate pair becomes four.
	FPlatformMisc::SetEnvironmentVar(TEXT("TESKU_TEST_VARIABLE"), TEXT("caf\u00e9 \U0001F600"));
	EXPECT_EQ(Utf8(FPlatformMisc::GetEnvironmentVariable(TEXT("TESKU_TEST_VARIABLE"))), "caf\xc3\xa9 \xf0\x9f\x98\x80");
	FPlatformMisc::SetEnvironmentVar(TEXT("TESKU_TEST_VARIABLE"), TEXT(""));
	// Asked through getenv, because GetEnvironmentVariable returns an empty string for an unset
	// variable too.
	EXPECT_EQ(std::getenv("TESKU_TEST_VARIABLE"), nullptr) << "an empty value removes the variable";
	EXPECT_GE(FPlatformMisc::NumberOfCores(), 1);
	EXPECT_GE(FPlatformMisc::NumberOfCoresIncludingHyperthreads(), FPlatformMisc::NumberOfCores());
	EXPECT_EQ(Utf8(FPlatformMisc::GetDefaultPathSeparator()), "/");
}

TEST(PlatformProcess, ProgramAndComputerIdentity)
{
	const FString Base(FPlatformProcess::BaseDir());
	EXPECT_TRUE(Base.StartsWith(TEXT("/")));
	EXPECT_TRUE(Base.EndsWith(TEXT("/")));
	// Ties the test to the name of its binary; renaming the test program means changing this line
	// and the next.
	EXPECT_EQ(Utf8(FPlatformProcess::ExecutableName()), "Tests_Core");
	// BaseDir ends with a slash, so the name is appended without one.
	EXPECT_EQ(Utf8(FPlatformProcess::ExecutablePath()), Utf8(Base + TEXT("Tests_Core")));
	EXPECT_EQ(FPlatformProcess::GetCurrentProcessId(), (uint32)getpid());
	EXPECT_FALSE(FString(FPlatformProcess::ComputerName()).IsEmpty());
	const FString User(FPlatformProcess::UserName());
	// Letters and digits only, so a login name with a dot or dash must come back without it. An
	// empty name passes, as the loop then does nothing.
	for (int32 Index = 0; Index < User.Len(); ++Index) { EXPECT_TRUE(FChar::IsAlnum(User[Index])) << Utf8(User); }
	EXPECT_TRUE(FString(FPlatformProcess::UserTempDir()).EndsWith(TEXT("/")));
}

TEST(PlatformProcess, LaunchingAnotherProgramIsRefused)
{
	// The record of refused addresses outlives a single call, so it is emptied first; the count of
	// two below then belongs to this test alone.
	UE::Testing::ClearRefusedLaunchUrls();
	EXPECT_FALSE(FPlatformProcess::CanLaunchURL(TEXT("https://example.com")));
	FString Error;
	FPlatformProcess::LaunchURL(TEXT("https://example.com/key"), nullptr, &Error);
	// A null error pointer is allowed, and the refusal is still recorded.
	FPlatformProcess::LaunchURL(TEXT("file:///etc/passwd"), nullptr, nullptr);
	EXPECT_FALSE(Error.IsEmpty());
	const TArray<FString> Refused = UE::Testing::GetRefusedLaunchUrls();
	ASSERT_EQ(Refused.Num(), 2);
	EXPECT_EQ(Utf8(Refused[0]), "https://example.com/key");
}
