/*
 * Covers the way config properties travel between ini files and class default objects. Loading
 * tests place a file with WriteText and then compare the members of GetDefault; saving tests
 * change the mutable default, call SaveConfig or TryUpdateDefaultConfigFile, and compare the
 * file's text. The fixture's Reset ties the two together: it must run after a file has changed or
 * been saved, since the default objects and config values already in memory would otherwise answer
 * for it.
 */
#include "CoreMinimal.h"

#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include "Misc/ConfigCacheIni.h"
#include "ObjectTestEnvironment.h"
#include "TeskuTestHelpers.h"

using FObjectConfig = FObjectTest;

namespace
{
	const char* const UserIni = "Saved/Config/Linux/TestUser.ini";
}

TEST_F(FObjectConfig, ConfigPropertiesLoadByNameAndTypeAndSkipTheRest)
{
	// Several lines are there to be passed over: Big=abc is no integer, Hexagon is no ETestShape
	// enumerator and Bogus is no member of FTestPoint. The lower-case count shows that keys match
	// without regard to case, and Count=1 sits in a section of another name.
	WriteText(ProjectPath(UserIni),
		"[/Script/CoreUObjectTests.TestSettings]\n"
		"bFlag=False\n"
		"count=9\n"
		"Big=abc\n"
		"Ratio=0.75\n"
		"Label=\"  padded  \"\n"
		"Tag=Gamma\n"
		"Shape=Hexagon\n"
		"Point=(X=3,Label=\"p\",Bogus=1)\n"
		"!Words=ClearArray\n"
		"+Words=one\n"
		"+Words=two\n"
		"+Points=(X=1)\n"
		"+Points=not a struct\n"
		"+Points=(X=2)\n"
		"Asset=/Game/A.A\n"
		"Folder=(Path=\"/data/cache\")\n"
		"TransientNote=from the file\n"
		"EditOnly=from the file\n"
		"UnknownKey=whatever\n"
		"[/Script/CoreUObjectTests.Elsewhere]\n"
		"Count=1\n");

	const UTestSettings* Settings = GetDefault<UTestSettings>();
	EXPECT_FALSE(Settings->bFlag);
	EXPECT_EQ(Settings->Count, 9);
	// 1 is the member's initialiser, so a failed parse leaves the earlier value in place and does
	// not zero it.
	EXPECT_EQ(Settings->Big, 1) << "a value of the wrong type is skipped";
	EXPECT_FLOAT_EQ(Settings->Ratio, 0.75f);
	EXPECT_EQ(Utf8(Settings->Label), "  padded  ");
	EXPECT_EQ(Utf8(Settings->Tag.ToString()), "Gamma");
	EXPECT_EQ(Settings->Shape, ETestShape::Round) << "an unknown enumerator is skipped";
	// The unknown Bogus entry does not spoil the struct; X and Label are still taken.
	EXPECT_EQ(Settings->Point.X, 3);
	EXPECT_EQ(Utf8(Settings->Point.Label), "p");
	EXPECT_EQ(Settings->Words, TArray<FString>({TEXT("one"), TEXT("two")}));
	ASSERT_EQ(Settings->Points.Num(), 2) << "an element of the wrong shape is left out";
	// The middle of three entries fails to parse, so X=2 moves up from index 2 to index 1.
	EXPECT_EQ(Settings->Points[1].X, 2);
	EXPECT_EQ(Utf8(Settings->Asset.ToString()), "/Game/A.A");
	EXPECT_EQ(Utf8(Settings->Folder.Path), "/data/cache");
	EXPECT_TRUE(Settings->TransientNote.IsEmpty()) << "transient properties are never loaded";
	EXPECT_TRUE(Settings->EditOnly.IsEmpty()) << "only config properties are loaded";

	// A sub-class reads its own section, and new objects start from the loaded defaults.
	const UTestMoreSettings* More = GetDefault<UTestMoreSettings>();
	// The file has no section for this class, so Count is the initialiser 3 and not the 9 loaded
	// for its base class.
	EXPECT_EQ(More->Count, 3);
	UTestSettings* Instance = NewObject<UTestSettings>();
	EXPECT_EQ(Instance->Count, 9);
}

TEST_F(FObjectConfig, AClearedArrayLoadsEmptyAndAMissingOneKeepsItsDefault)
{
	WriteText(ProjectPath("Config/DefaultGame.ini"), "[/Script/CoreUObjectTests.TestProjectSettings]\n!Names=ClearArray\n");
	// The initialiser holds one name, so an empty array proves that the clear line was applied.
	EXPECT_TRUE(GetDefault<UTestProjectSettings>()->Names.IsEmpty());

	WriteText(ProjectPath("Config/DefaultGame.ini"), "[/Script/CoreUObjectTests.TestProjectSettings]\nRoot=/Game/Other\n");
	// Without this, the default object would still have the emptied Names from the first half.
	Reset();
	EXPECT_EQ(GetDefault<UTestProjectSettings>()->Names, TArray<FString>({TEXT("one")}));
	EXPECT_EQ(Utf8(GetDefault<UTestProjectSettings>()->Root), "/Game/Other");
}

TEST_F(FObjectConfig, SaveConfigWritesTheSectionAsTheEngineDoes)
{
	UTestSettings* Settings = GetMutableDefault<UTestSettings>();
	Settings->Count = 4;
	Settings->Label = TEXT("saved");
	Settings->Words = {TEXT("w")};
	// The braces fill Label, X, Tag and Steps in their declared order.
	Settings->Points = {FTestPoint{TEXT("a"), 1, FName(), {}}};
	Settings->Folder.Path = TEXT("/tmp/x");
	Settings->ClassPath = FSoftClassPath(UTestThing::StaticClass());
	// Set to real text so that its absence from the file shows it was skipped, not merely empty.
	Settings->TransientNote = TEXT("never saved");
	Settings->SaveConfig();

	// Values equal to their initialisers, such as Big=1, are written too. Strings are bare at the
	// top level but quoted inside a struct, and each array starts with a clear line so that
	// loading replaces the elements.
	EXPECT_EQ(ReadText(ProjectPath(UserIni)),
		"[/Script/CoreUObjectTests.TestSettings]\n"
		"bFlag=True\n"
		"Count=4\n"
		"Big=1\n"
		"Ratio=0.5\n"
		"Precise=0.25\n"
		"Label=saved\n"
		"Tag=Alpha\n"
		"Shape=Round\n"
		"Point=(Label=\"\",X=0,Tag=None,Steps=())\n"
		"!Words=ClearArray\n"
		"+Words=w\n"
		"!Points=ClearArray\n"
		"+Points=(Label=\"a\",X=1,Tag=None,Steps=())\n"
		"Asset=\n"
		"ClassPath=/Script/CoreUObjectTests.TestThing\n"
		"SettingsClass=\n"
		"Folder=(Path=\"/tmp/x\")\n");

	// What was saved is what a fresh default object reads.
	Reset();
	const UTestSettings* Loaded = GetDefault<UTestSettings>();
	EXPECT_EQ(Loaded->Count, 4);
	EXPECT_EQ(Loaded->Points.Num(), 1);
	// The class was saved as a path, and resolving that path has to lead back to the same class.
	EXPECT_EQ(Loaded->ClassPath.ResolveClass(), UTestThing::StaticClass());
	EXPECT_TRUE(Loaded->TransientNote.IsEmpty());
}

TEST_F(FObjectConfig, SavingUnchangedSettingsLeavesTheFileAloneAndAnyChangeRewritesIt)
{
	// The atomic replace gives the file a new inode, so an unchanged inode means nothing was written.
	auto InodeOf = [](const std::string& Path) {
		struct stat Info;
		return stat(Path.c_str(), &Info) == 0 ? (int64)Info.st_ino : (int64)-1;
	};
	const std::string Path = ProjectPath(UserIni).string();
	UTestSettings* Settings = GetMutableDefault<UTestSettings>();
	Settings->Words = {TEXT("w"), TEXT("x")};
	// Creates the file that the first row compares against; without it, InodeOf would return -1.
	Settings->SaveConfig();
	struct FCase
	{
		const char* Name;
		TFunction<void(UTestSettings&)> Change;
		bool bWritten;
	};
	// The rows act on one object, so their order matters. Words goes from {w, x} to {w, X} to {w,
	// X, y} to empty, and the final row checks that saving an emptied array twice does not write
	// twice.
	const FCase Cases[] = {
		{"nothing changed", [](UTestSettings&) {}, false},
		{"a value", [](UTestSettings& S) { S.Count += 1; }, true},
		{"an array element's case", [](UTestSettings& S) { S.Words[1] = TEXT("X"); }, true},
		{"an array's length", [](UTestSettings& S) { S.Words.Add(TEXT("y")); }, true},
		{"an array emptied", [](UTestSettings& S) { S.Words.Empty(); }, true},
		{"nothing again", [](UTestSettings&) {}, false},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// Taken before the change is saved, since a rewrite puts a different inode at the same
		// path.
		const int64 Before = InodeOf(Path);
		ASSERT_NE(Before, -1);
		Case.Change(*Settings);
		Settings->SaveConfig();
		EXPECT_EQ(InodeOf(Path) != Before, Case.bWritten);
	}
	// An emptied array must leave its clear line behind; with no line at all, loading would keep
	// the initialiser.
	EXPECT_NE(ReadText(Path).find("!Words=ClearArray\n"), std::string::npos);
	EXPECT_EQ(ReadText(Path).find("+Words="), std::string::npos);
}

TEST_F(FObjectConfig, SavingAnInstanceUpdatesTheDefaults)
{
	UTestSettings* Instance = NewObject<UTestSettings>();
	Instance->Count = 6;
	Instance->SaveConfig();
	// Saving from an instance also copies its values to the default object, so the object created
	// next starts at 6.
	EXPECT_EQ(GetDefault<UTestSettings>()->Count, 6);
	EXPECT_EQ(NewObject<UTestSettings>()->Count, 6);
}

TEST_F(FObjectConfig, DefaultConfigClassesWriteTheProjectsDefaultFile)
{
	UTestProjectSettings* Settings = GetMutableDefault<UTestProjectSettings>();
	EXPECT_EQ(Utf8(Settings->GetDefaultConfigFilename()), Utf8(FString((Root / "project" / "Config" / "DefaultGame.ini").string())));
	Settings->Root = TEXT("/Game/Shared");
	Settings->Names.Empty();
	EXPECT_TRUE(Settings->TryUpdateDefaultConfigFile());
	EXPECT_EQ(ReadText(ProjectPath("Config/DefaultGame.ini")), "[/Script/CoreUObjectTests.TestProjectSettings]\nRoot=/Game/Shared\n!Names=ClearArray\n");

	Reset();
	// The initialiser would bring back "one", so an empty array shows that the saved clear line
	// was read.
	EXPECT_TRUE(GetDefault<UTestProjectSettings>()->Names.IsEmpty());
}

TEST_F(FObjectConfig, AReadOnlyDefaultFileIsNotUpdated)
{
	// Permission bits do not stop root from writing, so the refusal could not be seen.
	if (geteuid() == 0) { GTEST_SKIP() << "root writes read-only files"; }
	WriteText(ProjectPath("Config/DefaultGame.ini"), "[/Script/CoreUObjectTests.TestProjectSettings]\nRoot=/Game/Kept\n");
	chmod(ProjectPath("Config/DefaultGame.ini").c_str(), 0444);
	UTestProjectSettings* Settings = GetMutableDefault<UTestProjectSettings>();
	Settings->Root = TEXT("/Game/Changed");
	// Replacing a file by rename needs write access only to its folder, so mode 0444 alone would
	// not stop it; the update has to look at the file's own permissions.
	EXPECT_FALSE(Settings->TryUpdateDefaultConfigFile(FString(), false));
	EXPECT_EQ(ReadText(ProjectPath("Config/DefaultGame.ini")), "[/Script/CoreUObjectTests.TestProjectSettings]\nRoot=/Game/Kept\n");
}
