/*
 * Exercises the config system at two levels: FConfigFile, which parses and writes ini text in
 * memory, and GConfig, which turns a branch name or path into a file, keeps its values and flushes
 * them to disk. The FConfigFile tests need no fixture, while the GConfig tests run on FObjectTest,
 * whose SetUp points the project and user folders at a temporary tree and resets the config
 * system. A value takes the path from setter to flush to raw file text, and after a reset comes
 * back through the typed getters.
 */
#include "CoreMinimal.h"

#include <fstream>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include "HAL/PlatformProcess.h"
#include "Misc/CommandLine.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/Paths.h"
#include "ObjectTestEnvironment.h"
#include "TeskuTestHelpers.h"

using FConfigFiles = FObjectTest;

TEST(FConfigFile, ReadsSectionsCommentsQuotesAndArrayLines)
{
	FConfigFile File;
	// The last section ends its lines with \r\n, so a parser that kept the \r would store "1\r" or
	// miss the closing bracket of [Other].
	File.ProcessInputFileContents(TEXT(
		"; a comment\n"
		"[/Script/Module.Thing]\n"
		"Plain = value with spaces  \n"
		"Quoted=\"  padded \\\"x\\\"  \"\n"
		"Empty=\n"
		"Replaced=first\n"
		"Replaced=second\n"
		"# another comment\n"
		"+List=a\n"
		"+List=b\n"
		"+List=a\n"
		".List=a\n"
		"-List=b\n"
		"!Cleared=ClearArray\n"
		"no equals sign here\n"
		"\r\n"
		"[Other]\r\n"
		"Key=1\r\n"));

	const FConfigSection* Section = File.FindSection(TEXT("/Script/Module.Thing"));
	ASSERT_NE(Section, nullptr);
	auto Value = [&](const TCHAR* Key) { const TArray<FString>* Values = Section->Find(Key); return Values && Values->Num() ? Utf8((*Values)[0]) : std::string("<none>"); };
	EXPECT_EQ(Value(TEXT("Plain")), "value with spaces");
	// Quotes keep the outer spaces that an unquoted value loses, and \" inside them becomes a
	// plain quote.
	EXPECT_EQ(Value(TEXT("Quoted")), "  padded \"x\"  ");
	EXPECT_EQ(Value(TEXT("Empty")), "");
	EXPECT_EQ(Value(TEXT("Replaced")), "second");
	EXPECT_EQ(Value(TEXT("plain")), "value with spaces");

	const TArray<FString>* List = Section->Find(TEXT("List"));
	ASSERT_NE(List, nullptr);
	// Traced: + adds a value only if it is absent, so a, b, a gives [a, b]; the dot adds
	// regardless, giving [a, b, a]; the minus removes b, leaving [a, a].
	EXPECT_EQ(*List, TArray<FString>({TEXT("a"), TEXT("a")}));
	const TArray<FString>* Cleared = Section->Find(TEXT("Cleared"));
	ASSERT_NE(Cleared, nullptr);
	// ClearArray leaves the key present with no values, unlike a key that was never named, for
	// which Find returns null.
	EXPECT_EQ(Cleared->Num(), 0);
	EXPECT_EQ(Section->Find(TEXT("Missing")), nullptr);

	ASSERT_NE(File.FindSection(TEXT("Other")), nullptr);
	EXPECT_EQ(File.GetSectionNames(), TArray<FString>({TEXT("/Script/Module.Thing"), TEXT("Other")}));
}

TEST(FConfigFile, WritesWhatItReadsBack)
{
	FConfigFile File;
	// The brackets are part of this section's name, so the reader must strip just one outer pair
	// from "[[S]]" to get it back.
	FConfigSection& Section = File.FindOrAddSection(TEXT("[S]"));
	Section.Set(TEXT("Name"), TEXT("  spaced  "));
	// A raw line break would split the entry in two, so the writer must quote the value and escape
	// the break.
	Section.Set(TEXT("Multi"), TEXT("line one\nline two"));
	Section.Set(TEXT("Struct"), TEXT("(Path=\"C:\\\\x\")"));
	// The second x has to be written with a dot, because a + line would be dropped as a duplicate
	// when read.
	Section.SetArray(TEXT("Items"), {TEXT("x"), TEXT("y"), TEXT("x")});
	Section.SetArray(TEXT("None"), {});

	const FString Text = File.WriteToString();
	EXPECT_EQ(Utf8(Text),
		"[[S]]\n"
		"Name=\"  spaced  \"\n"
		"Multi=\"line one\\nline two\"\n"
		"Struct=(Path=\"C:\\\\x\")\n"
		"!Items=ClearArray\n"
		"+Items=x\n"
		"+Items=y\n"
		".Items=x\n"
		"!None=ClearArray\n");

	FConfigFile Again;
	Again.ProcessInputFileContents(Text);
	// Comparing a second write with the first text checks names, values and order together.
	EXPECT_EQ(Utf8(Again.WriteToString()), Utf8(Text));
}

TEST_F(FConfigFiles, BranchNamesStandForTheFilesOfThisComputer)
{
	const FString Project = FString((Root / "project").string());
	// SetUp sets XDG_CONFIG_HOME to this folder, so the user-wide editor settings are expected
	// here and not in the real home folder.
	const FString Config = FString((Root / "config").string());
	const struct
	{
		const FString* Branch;
		FString Expected;
	} Cases[] = {
		{&GEditorIni, Project / TEXT("Config/DefaultEditor.ini")},
		{&GEngineIni, Project / TEXT("Config/DefaultEngine.ini")},
		{&GGameIni, Project / TEXT("Config/DefaultGame.ini")},
		{&GEditorPerProjectIni, Project / TEXT("Saved/Config/Linux/EditorPerProjectUserSettings.ini")},
		{&GGameUserSettingsIni, Project / TEXT("Saved/Config/Linux/GameUserSettings.ini")},
		{&GEditorSettingsIni, Config / TEXT("Unreal Engine/Editor/EditorSettings.ini")},
	};
	// The first * follows the pointer to the branch string and the second yields its characters.
	for (const auto& Case : Cases) { EXPECT_EQ(Utf8(GConfig->GetConfigFilename(**Case.Branch)), Utf8(Case.Expected)) << Utf8(*Case.Branch); }
	// A name that is no known branch becomes a file in the saved folder, while a full path ending
	// in .ini is returned unchanged.
	EXPECT_EQ(Utf8(GConfig->GetConfigFilename(TEXT("Custom"))), Utf8(Project / TEXT("Saved/Config/Linux/Custom.ini")));
	EXPECT_EQ(Utf8(GConfig->GetConfigFilename(*(Project / TEXT("Other.ini")))), Utf8(Project / TEXT("Other.ini")));
	EXPECT_EQ(Utf8(UTestSettings::StaticClass()->GetConfigName()), "TestUser");
}

TEST_F(FConfigFiles, TypedValuesAreSetFlushedAndReadAgain)
{
	GConfig->SetString(TEXT("Section"), TEXT("Text"), TEXT("hello"), GEditorPerProjectIni);
	GConfig->SetInt(TEXT("Section"), TEXT("Number"), -12, GEditorPerProjectIni);
	GConfig->SetBool(TEXT("Section"), TEXT("Flag"), true, GEditorPerProjectIni);
	GConfig->SetFloat(TEXT("Section"), TEXT("Ratio"), 0.1f, GEditorPerProjectIni);
	GConfig->SetArray(TEXT("Section"), TEXT("List"), {TEXT("a"), TEXT("b")}, GEditorPerProjectIni);
	GConfig->Flush(false, GEditorPerProjectIni);

	const std::filesystem::path Path = ProjectPath("Saved/Config/Linux/EditorPerProjectUserSettings.ini");
	// Read straight from disk to pin the text forms: a bool is a capitalised word, 0.1f is written
	// as 0.1, and an array starts with a clear line so that reading replaces older elements.
	EXPECT_EQ(ReadText(Path), "[Section]\nText=hello\nNumber=-12\nFlag=True\nRatio=0.1\n!List=ClearArray\n+List=a\n+List=b\n");

	// Forgets the values held in memory, so the getters below have to take them from the file.
	UE::Testing::ResetConfigSystem();
	FString Text;
	// The locals start with values other than the stored ones, so a getter that reports success
	// without writing its output is caught.
	int32 Number = 0;
	bool bFlag = false;
	float Ratio = 0.0f;
	TArray<FString> List;
	EXPECT_TRUE(GConfig->GetString(TEXT("Section"), TEXT("Text"), Text, GEditorPerProjectIni));
	EXPECT_TRUE(GConfig->GetInt(TEXT("Section"), TEXT("Number"), Number, GEditorPerProjectIni));
	EXPECT_TRUE(GConfig->GetBool(TEXT("Section"), TEXT("Flag"), bFlag, GEditorPerProjectIni));
	EXPECT_TRUE(GConfig->GetFloat(TEXT("Section"), TEXT("Ratio"), Ratio, GEditorPerProjectIni));
	EXPECT_EQ(GConfig->GetArray(TEXT("Section"), TEXT("List"), List, GEditorPerProjectIni), 2);
	EXPECT_EQ(Utf8(Text), "hello");
	EXPECT_EQ(Number, -12);
	EXPECT_TRUE(bFlag);
	EXPECT_FLOAT_EQ(Ratio, 0.1f);
	EXPECT_FALSE(GConfig->GetString(TEXT("Section"), TEXT("Missing"), Text, GEditorPerProjectIni));
	// The key exists, but "hello" is not a number, so the typed getter fails.
	EXPECT_FALSE(GConfig->GetInt(TEXT("Section"), TEXT("Text"), Number, GEditorPerProjectIni));

	EXPECT_TRUE(GConfig->RemoveKey(TEXT("Section"), TEXT("Text"), GEditorPerProjectIni));
	EXPECT_FALSE(GConfig->DoesKeyExist(TEXT("Section"), TEXT("Text"), GEditorPerProjectIni));
	// Removing one key leaves the section with its other keys; EmptySection then makes the section
	// itself disappear.
	EXPECT_TRUE(GConfig->DoesSectionExist(TEXT("Section"), GEditorPerProjectIni));
	EXPECT_TRUE(GConfig->EmptySection(TEXT("Section"), GEditorPerProjectIni));
	EXPECT_FALSE(GConfig->DoesSectionExist(TEXT("Section"), GEditorPerProjectIni));
}

TEST_F(FConfigFiles, WritingLeavesNoTemporaryAndFollowsTheProject)
{
	GConfig->SetString(TEXT("S"), TEXT("K"), TEXT("first"), GEditorIni);
	ASSERT_TRUE(GConfig->FlushFile(GEditorIni));
	const std::filesystem::path Folder = ProjectPath("Config");
	// SetUp makes no Config folder, so the flush creates it, and a leftover temporary would show
	// here as a second name.
	for (const auto& Entry : std::filesystem::directory_iterator(Folder)) { EXPECT_EQ(Entry.path().filename().string(), "DefaultEditor.ini"); }

	// Another project: the same branch name is now its file.
	const std::filesystem::path Other = Root / "other";
	std::filesystem::create_directories(Other);
	UE::Testing::SetProjectDir(FString(Other.string()));
	FString Value;
	// The branch name is resolved against the project current at the time of the call, and the
	// other project has no such file.
	EXPECT_FALSE(GConfig->GetString(TEXT("S"), TEXT("K"), Value, GEditorIni));
	UE::Testing::SetProjectDir(FString((Root / "project").string()));
	EXPECT_TRUE(GConfig->GetString(TEXT("S"), TEXT("K"), Value, GEditorIni));
	EXPECT_EQ(Utf8(Value), "first");
}

TEST_F(FConfigFiles, AFileThatCannotBeReadIsNeverWrittenOver)
{
	// A folder where the file should be stands for a file that cannot be read.
	std::filesystem::create_directories(ProjectPath("Saved/Config/Linux/EditorPerProjectUserSettings.ini"));
	GConfig->SetString(TEXT("S"), TEXT("K"), TEXT("v"), GEditorPerProjectIni);
	// Writing only S and K over contents that could not be read would lose them, so the flush has
	// to fail.
	EXPECT_FALSE(GConfig->FlushFile(GEditorPerProjectIni));
	EXPECT_TRUE(std::filesystem::is_directory(ProjectPath("Saved/Config/Linux/EditorPerProjectUserSettings.ini")));
}

TEST_F(FConfigFiles, CommandLineOverridesHoldForTheRunWithoutBeingWritten)
{
	std::filesystem::create_directories(ProjectPath("Config"));
	{
		// The inner scope closes the stream, which puts the text on disk before GConfig first
		// reads the file.
		std::ofstream Disk(ProjectPath("Config/DefaultGame.ini"));
		Disk << "[/Script/Module.Thing]\nKept=disk\nChanged=disk\n";
	}
	// The command line belongs to the whole process, so it is copied here and put back after the
	// flush.
	const FString Saved = FCommandLine::Get();
	FCommandLine::Set(TEXT("-project=x -ini:Game:[/Script/Module.Thing]:Changed=line,[Other]:Added=2 -ini:Editor:[E]:Elsewhere=1 "
						   "-ini:Game:NoSection=1 -ini:Game:[S]:=empty"));
	FString Value;
	EXPECT_TRUE(GConfig->GetString(TEXT("/Script/Module.Thing"), TEXT("Changed"), Value, GGameIni));
	EXPECT_EQ(Utf8(Value), "line");
	EXPECT_TRUE(GConfig->GetString(TEXT("/Script/Module.Thing"), TEXT("Kept"), Value, GGameIni));
	EXPECT_EQ(Utf8(Value), "disk");
	EXPECT_TRUE(GConfig->GetString(TEXT("Other"), TEXT("Added"), Value, GGameIni));
	EXPECT_EQ(Utf8(Value), "2");
	EXPECT_FALSE(GConfig->DoesSectionExist(TEXT("E"), GGameIni)) << "another branch's override";
	EXPECT_FALSE(GConfig->DoesSectionExist(TEXT("S"), GGameIni)) << "an override without a key";
	GConfig->Flush(false, GGameIni);
	FCommandLine::Set(*Saved);

	std::ifstream Disk(ProjectPath("Config/DefaultGame.ini"));
	const std::string Text((std::istreambuf_iterator<char>(Disk)), std::istreambuf_iterator<char>());
	// Nothing in the text written above contains "line", so a match could only come from the
	// override being saved.
	EXPECT_EQ(Text.find("line"), std::string::npos) << Text;
}
