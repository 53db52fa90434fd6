/*
 * Checks the command-line and text parsers: values behind a key, whole switches, tokens, lines and
 * commands, then the process's command line and the engine version. The FParse readers come in two
 * kinds: those that search a stream from its start and leave it alone, and those that take the
 * stream by reference or pointer and move it on, so that the order of their calls matters. Tests
 * that change the process's command line do so through a guard that puts the old one back.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "Misc/App.h"
#include "Misc/CommandLine.h"
#include "Misc/EngineVersion.h"
#include "Misc/Guid.h"
#include "Misc/Parse.h"
#include "TeskuTestHelpers.h"

namespace
{
	// One lookup and its outcome. Expected is compared only when bFound is true.
	struct FValueCase
	{
		const TCHAR* Stream;
		const TCHAR* Match;
		bool bFound;
		const char* Expected;
		bool bStopOnSeparator = true;
	};

	/** Restores the process's command line after a test changes it. */
	struct FScopedCommandLine
	{
		FString Saved;
		// The old line is copied in the initializer, before the body replaces it; the other way
		// round, the guard would save the new line.
		explicit FScopedCommandLine(const TCHAR* CommandLine) : Saved(FCommandLine::Get()) { FCommandLine::Set(CommandLine); }
		// Runs on early returns too, so a failed ASSERT does not leak the changed line into later
		// tests.
		~FScopedCommandLine() { FCommandLine::Set(*Saved); }
	};
}

TEST(FParse, ValueTable)
{
	// The key must start a word, so "subtoken=" does not answer for "token=", though "(" may stand
	// before it, as in "f(x=1)". Text inside quotes is not searched, which is why "token=inside"
	// is passed over. A quoted value runs to its closing quote; an unquoted one ends at a blank, a
	// comma or a ")" unless bStopOnSeparator is false, which keeps "a,b,c" whole. An empty value
	// still counts as found.
	const FValueCase Cases[] = {
		{TEXT("-run=TeskuServe port=9900 token=abc"), TEXT("port="), true, "9900"},
		{TEXT("-run=TeskuServe -port=9900"), TEXT("port="), true, "9900"},
		{TEXT("-run=TeskuServe"), TEXT("port="), false, ""},
		{TEXT("PORT=1 x"), TEXT("port="), true, "1"},
		{TEXT("token=\"a b c\" next"), TEXT("token="), true, "a b c"},
		{TEXT("-project=\"/home/u/My Game\" -unattended"), TEXT("-project="), true, "/home/u/My Game"},
		{TEXT("list=a,b,c"), TEXT("list="), true, "a"},
		{TEXT("list=a,b,c"), TEXT("list="), true, "a,b,c", false},
		{TEXT("f(x=1)"), TEXT("x="), true, "1"},
		{TEXT("token= next"), TEXT("token="), true, ""},
		{TEXT("subtoken=bad token=good"), TEXT("token="), true, "good"},
		{TEXT("name=\"token=inside\" token=real"), TEXT("token="), true, "real"},
		{TEXT("a=1\tb=2"), TEXT("b="), true, "2"},
		{TEXT(""), TEXT("x="), false, ""},
	};
	for (const FValueCase& Case : Cases)
	{
		// A marker that shows whether a failed lookup wrote to its output.
		FString Value = TEXT("unchanged");
		const bool bFound = FParse::Value(Case.Stream, Case.Match, Value, Case.bStopOnSeparator);
		EXPECT_EQ(bFound, Case.bFound) << Utf8(Case.Stream);
		if (bFound) { EXPECT_EQ(Utf8(Value), Case.Expected) << Utf8(Case.Stream); }
		else { EXPECT_EQ(Utf8(Value), "unchanged"); }
	}
}

TEST(FParse, TypedValues)
{
	int32 Port = 9887;
	EXPECT_TRUE(FParse::Value(TEXT("port=9900"), TEXT("port="), Port));
	EXPECT_EQ(Port, 9900);
	// The result says that the key was there, not that its value was a number, so the 9900 from
	// before is overwritten.
	EXPECT_TRUE(FParse::Value(TEXT("port=abc"), TEXT("port="), Port));
	EXPECT_EQ(Port, 0) << "a value that is no number reads as 0, as the engine's parser does";
	// Set to something other than 0, so that an untouched value can be told from a failed number.
	Port = 5;
	EXPECT_FALSE(FParse::Value(TEXT("other=1"), TEXT("port="), Port));
	EXPECT_EQ(Port, 5);
	int64 Big = 0;
	// Outside the range of int32, so reading through a 32-bit number would show.
	EXPECT_TRUE(FParse::Value(TEXT("n=-9000000000"), TEXT("n="), Big));
	EXPECT_EQ(Big, -9000000000LL);
	uint32 Unsigned = 0;
	EXPECT_TRUE(FParse::Value(TEXT("n=4000000000"), TEXT("n="), Unsigned));
	EXPECT_EQ(Unsigned, 4000000000u);
	double Seconds = 0;
	// Reading stops at the first character that is not part of the number, so the unit is ignored.
	EXPECT_TRUE(FParse::Value(TEXT("wait=2.5s"), TEXT("wait="), Seconds));
	EXPECT_EQ(Seconds, 2.5);
	float Scale = 0;
	EXPECT_TRUE(FParse::Value(TEXT("scale=0.25"), TEXT("scale="), Scale));
	EXPECT_EQ(Scale, 0.25f);
	FName Name;
	EXPECT_TRUE(FParse::Value(TEXT("cat=LogTesku rest"), TEXT("cat="), Name));
	EXPECT_EQ(Name, FName(TEXT("logtesku")));
	FGuid Guid;
	const FGuid Made = FGuid::NewGuid();
	// The joined string is a temporary that lives until the end of this statement; a pointer to it
	// must not be kept longer.
	EXPECT_TRUE(FParse::Value(*(TEXT("id=") + Made.ToString()), TEXT("id="), Guid));
	EXPECT_EQ(Guid, Made);

	bool bOn = false;
	EXPECT_TRUE(FParse::Bool(TEXT("flag=True"), TEXT("flag="), bOn));
	EXPECT_TRUE(bOn);
	// bOn is true here, so the false below must have been written by this call.
	EXPECT_TRUE(FParse::Bool(TEXT("flag=off"), TEXT("flag="), bOn));
	EXPECT_FALSE(bOn);
	EXPECT_TRUE(FParse::Bool(TEXT("flag=1"), TEXT("flag="), bOn));
	EXPECT_TRUE(bOn);
}

TEST(FParse, ParamIsAWholeSwitch)
{
	// A switch needs a "-" or "/" that itself starts a word, and the name must match to its end:
	// "unattend" is too short, and "-stdout-extra" is a different switch from "stdout". A switch
	// inside quotes does not count, and neither does a bare word such as MyGame.
	const TCHAR* CommandLine = TEXT("MyGame -unattended /nosplash -run=X \"-quoted\" -stdout-extra");
	EXPECT_TRUE(FParse::Param(CommandLine, TEXT("unattended")));
	EXPECT_TRUE(FParse::Param(CommandLine, TEXT("UNATTENDED")));
	EXPECT_TRUE(FParse::Param(CommandLine, TEXT("nosplash")));
	EXPECT_FALSE(FParse::Param(CommandLine, TEXT("unattend")));
	EXPECT_FALSE(FParse::Param(CommandLine, TEXT("stdout")));
	EXPECT_FALSE(FParse::Param(CommandLine, TEXT("quoted")));
	EXPECT_FALSE(FParse::Param(CommandLine, TEXT("MyGame")));
	EXPECT_FALSE(FParse::Param(TEXT("a-unattended"), TEXT("unattended")));
}

TEST(FParse, TokensLinesAndCommands)
{
	// Token moves Stream past what it read, so these calls depend on their order. Passing true
	// makes a backslashed quote part of the token instead of its end.
	const TCHAR* Stream = TEXT("  first \"second part\" \"esc \\\"q\\\"\" last");
	EXPECT_EQ(Utf8(FParse::Token(Stream, false)), "first");
	EXPECT_EQ(Utf8(FParse::Token(Stream, false)), "second part");
	EXPECT_EQ(Utf8(FParse::Token(Stream, true)), "esc \"q\"");
	FString Token;
	EXPECT_TRUE(FParse::Token(Stream, Token, false));
	EXPECT_EQ(Utf8(Token), "last");
	EXPECT_FALSE(FParse::Token(Stream, Token, false));

	// Line moves the pointer as well. "\r\n" is one break, "//" drops the rest of the line but
	// keeps the blank before it, and "|" ends a line like a break does.
	const TCHAR* Lines = TEXT("one\r\ntwo // note\nthree|four");
	FString Line;
	ASSERT_TRUE(FParse::Line(&Lines, Line));
	EXPECT_EQ(Utf8(Line), "one");
	ASSERT_TRUE(FParse::Line(&Lines, Line));
	EXPECT_EQ(Utf8(Line), "two ");
	ASSERT_TRUE(FParse::Line(&Lines, Line));
	EXPECT_EQ(Utf8(Line), "three");
	ASSERT_TRUE(FParse::Line(&Lines, Line, true));
	EXPECT_EQ(Utf8(Line), "four");
	EXPECT_FALSE(FParse::Line(&Lines, Line));

	const TCHAR* Command = TEXT("Tesku.OpenTab  Library");
	// "Tesku.Open" is only the start of the word, so it is refused and Command stays in place for
	// the next call. A match moves Command past the word and the blanks after it.
	EXPECT_FALSE(FParse::Command(&Command, TEXT("Tesku.Open")));
	EXPECT_TRUE(FParse::Command(&Command, TEXT("tesku.opentab")));
	EXPECT_EQ(Utf8(Command), "Library");
	EXPECT_EQ(FParse::HexNumber(TEXT("0xff")), 255u);
}

TEST(FCommandLine, SetAppendAndAppSwitches)
{
	FScopedCommandLine CommandLine(TEXT("-run=TeskuServe"));
	EXPECT_EQ(Utf8(FCommandLine::Get()), "-run=TeskuServe");
	EXPECT_FALSE(FApp::IsUnattended());
	// The text starts with a blank because Append adds none; without it the switch would run into
	// "TeskuServe".
	FCommandLine::Append(TEXT(" -unattended"));
	EXPECT_EQ(Utf8(FCommandLine::Get()), "-run=TeskuServe -unattended");
	EXPECT_TRUE(FApp::IsUnattended());
	EXPECT_TRUE(FCommandLine::IsInitialized());

	// Writable arrays, since ArgV holds char* and a string literal can't be bound to that.
	char Program[] = "UnrealEditor-Cmd";
	char Run[] = "-run=TeskuServe";
	char Project[] = "-project=/home/u/My Game";
	char Plain[] = "two words";
	char* ArgV[] = {Program, Run, Project, Plain};
	// The program name is dropped. The quotes go round the value, not the whole argument, so that
	// FParse::Value still finds "-project=" and reads the path with its blank; an argument without
	// "=" is quoted whole.
	EXPECT_EQ(Utf8(FCommandLine::BuildFromArgV(nullptr, 4, ArgV, nullptr)), "-run=TeskuServe -project=\"/home/u/My Game\" \"two words\"");
	FString Parsed;
	EXPECT_TRUE(FParse::Value(*FCommandLine::BuildFromArgV(nullptr, 4, ArgV, nullptr), TEXT("-project="), Parsed));
	EXPECT_EQ(Utf8(Parsed), "/home/u/My Game");
	EXPECT_FALSE(FApp::CanEverRender());
}

TEST(FEngineVersion, ReportsFiveSeven)
{
	const FEngineVersion& Version = FEngineVersion::Current();
	EXPECT_EQ(Version.GetMajor(), 5u);
	EXPECT_EQ(Version.GetMinor(), 7u);
	EXPECT_EQ(Utf8(Version.ToString(EVersionComponent::Minor)), "5.7");
	const FString Patch = Version.ToString(EVersionComponent::Patch);
	EXPECT_TRUE(Patch.StartsWith(TEXT("5.7.")));
	TArray<FString> Parts;
	Patch.ParseIntoArray(Parts, TEXT("."));
	EXPECT_EQ(Parts.Num(), 3);
	FEngineVersion Parsed;
	ASSERT_TRUE(FEngineVersion::Parse(Version.ToString(), Parsed));
	EXPECT_EQ(Parsed, Version);
	// Major and minor are enough, and a missing patch reads as 0. A lone "5" is refused.
	ASSERT_TRUE(FEngineVersion::Parse(TEXT("5.7"), Parsed));
	EXPECT_EQ(Parsed.GetPatch(), 0u);
	EXPECT_FALSE(FEngineVersion::Parse(TEXT("5"), Parsed));
	EXPECT_FALSE(FEngineVersion::Parse(TEXT("five"), Parsed));
}
