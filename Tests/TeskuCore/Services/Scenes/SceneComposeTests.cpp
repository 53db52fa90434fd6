// The pure pieces of scene images: labels, mentions, the composed prompt, the ids it names, image
// headers, where nodes go, which links a graph has, which orphan node a lost answer left; and the
// session renders.
#include <filesystem>
#include <string>
#include <thread>
#include <vector>
#include <gtest/gtest.h>
#include "Commands/CommandTestHelpers.h"
#include "Dom/JsonValue.h"
#include "HAL/PlatformMisc.h"
#include "Misc/Paths.h"
#include "Services/TeskuSceneImages.h"
#include "Services/TeskuSessionRenders.h"
#include "Services/TeskuSceneImageGraph.h"
#include "Testing/PathsTesting.h"

using namespace std::string_literals;

namespace
{
	// The length comes from the string and not from a closing zero, so zero bytes inside a header
	// are kept. The headers below use the s suffix on literals for the same reason.
	TArray<uint8> Bytes(const std::string& Text)
	{
		TArray<uint8> Out;
		Out.Append(reinterpret_cast<const uint8*>(Text.data()), (int32)Text.size());
		return Out;
	}

	// The casts keep the low eight bits of each shifted value. PNG and JPEG store the high byte
	// first and WebP the low byte first, hence the two families.
	std::string Be32(uint32 V) { return {char(V >> 24), char(V >> 16), char(V >> 8), char(V)}; }
	std::string Be16(uint32 V) { return {char(V >> 8), char(V)}; }
	std::string Le16(uint32 V) { return {char(V), char(V >> 8)}; }
	std::string Le24(uint32 V) { return {char(V), char(V >> 8), char(V >> 16)}; }
	std::string Le32(uint32 V) { return {char(V), char(V >> 8), char(V >> 16), char(V >> 24)}; }

	// The signature, the chunk length and the chunk name take 16 bytes, so the width is at offset
	// 16 and the height at 20. A reader needs 24 bytes, which is why the case cut to 23 must fail.
	std::string Png(uint32 Width, uint32 Height) { return "\x89PNG\r\n\x1a\n"s + Be32(13) + "IHDR" + Be32(Width) + Be32(Height) + "\x08\x06\0\0\0"s; }
	/** A JPEG with an APP0 segment, a table segment, then a frame marker. */
	std::string Jpeg(uint8 Frame, uint32 Width, uint32 Height)
	{
		// A segment's length includes its own two bytes: 16 leaves 14 bytes of filler and 4 leaves
		// "tt". The table marker C4 lies among the frame markers but holds no size, so a reader
		// has to skip it. In the frame the height comes before the width.
		return "\xFF\xD8"s + "\xFF\xE0"s + Be16(16) + std::string(14, 'j') + "\xFF\xC4"s + Be16(4) + "tt" + "\xFF"s + char(Frame) + Be16(17) + "\x08"s +
			   Be16(Height) + Be16(Width) + std::string(12, 'f');
	}

	// Carries no id: Compose takes the ids from a map keyed by label.
	TSharedPtr<FJsonObject> Reference(const TCHAR* Label, const TCHAR* Role)
	{
		TSharedPtr<FJsonObject> Object = MakeShared<FJsonObject>();
		Object->SetStringField(TEXT("label"), Label);
		Object->SetStringField(TEXT("role"), Role);
		return Object;
	}
}

// Characters that are not allowed are dropped, not replaced, so "My Chair!" becomes "MyChair" and
// the accented letter leaves only "-chair". If nothing is left, the label is "reference"; the 40
// digits are cut to 32.
TEST(SceneImages, LabelsAreCleanedToAsciiWordsOfAtMost32)
{
	struct FCase
	{
		const TCHAR* Label;
		const char* Clean;
	};
	const FCase Cases[] = {{TEXT("  @@My Chair!  "), "MyChair"}, {TEXT("@@@"), "reference"}, {TEXT("\u00e9-chair"), "-chair"}, {TEXT(""), "reference"},
		{TEXT("a@b"), "ab"}, {TEXT("0123456789012345678901234567890123456789"), "01234567890123456789012345678901"}};
	for (const FCase& Case : Cases) { EXPECT_EQ(Utf8(FTeskuSceneImages::CleanReferenceLabel(Case.Label)), Case.Clean) << Utf8(Case.Label); }
}

TEST(SceneImages, AMentionStandsAsAWordOfItsOwn)
{
	struct FCase
	{
		const TCHAR* Prompt;
		bool bMentioned;
	};
	// A letter, digit, underscore or hyphen after the label makes it another, longer label, while
	// a full stop or bracket ends it. A letter or an opening square bracket in front also rules it
	// out. The last case is a reference already expanded, which must not count as a mention again.
	const FCase Cases[] = {{TEXT("use @REF1 here"), true}, {TEXT("@ref1"), true}, {TEXT("@ref10"), false}, {TEXT("@ref1_x"), false}, {TEXT("@ref1-x"), false},
		{TEXT("x@ref1"), false}, {TEXT("[@ref1"), false}, {TEXT("@ref1."), true}, {TEXT("(@ref1)"), true}, {TEXT("@[ref1](asset:x)"), false}};
	for (const FCase& Case : Cases) { EXPECT_EQ(FTeskuSceneImages::MentionsReference(Case.Prompt, TEXT("ref1")), Case.bMentioned) << Utf8(Case.Prompt); }
	// Both spellings are found, and the token carries the label as it was passed in, so "@ROOM"
	// becomes "@[room]". The full stop after the second mention stays.
	EXPECT_EQ(Utf8(FTeskuSceneImages::SubstituteReference(TEXT("a @ROOM and @room."), TEXT("room"), TEXT("id1"))),
		"a @[room](asset:id1) and @[room](asset:id1).");
	EXPECT_EQ(Utf8(FTeskuSceneImages::SubstituteReference(TEXT("nothing here"), TEXT("room"), TEXT("id1"))), "nothing here");
}

TEST(SceneImages, ComposeAddsSentencesForUnmentionedReferencesBeforeThePrompt)
{
	// 36 characters is the length of the ids that the tokens are made for, which the length check
	// further down depends on.
	const FString IdA = FString::ChrN(36, TEXT('a'));
	const FString IdB = FString::ChrN(36, TEXT('b'));
	const TArray<TSharedPtr<FJsonObject>> References = {Reference(TEXT("room"), TEXT("layout")), Reference(TEXT("chair2"), TEXT("style"))};
	// "@room" is replaced where it stands. "chair2" is not mentioned, so a sentence built from its
	// role goes in front of the prompt.
	const auto Worked = FTeskuSceneImages::Compose(TEXT("a red chair in @room"), References, {{TEXT("room"), IdA}, {TEXT("chair2"), IdB}});
	ASSERT_TRUE(Worked.HasValue());
	EXPECT_EQ(Utf8(Worked.GetValue()), "Use @[chair2](asset:" + Utf8(IdB) + ") as the style guide. a red chair in @[room](asset:" + Utf8(IdA) + ")");

	// With no ids known, 36 zeros fill each token, so the length found now is already that of the
	// prompt sent later.
	const auto Placeholders = FTeskuSceneImages::Compose(TEXT("a red chair in @room"), References, {});
	ASSERT_TRUE(Placeholders.HasValue());
	EXPECT_EQ(Placeholders.GetValue().Len(), Worked.GetValue().Len()) << "placeholders are as long as real ids";
	EXPECT_NE(Utf8(Placeholders.GetValue()).find("(asset:" + std::string(36, '0') + ")"), std::string::npos);

	struct FCase
	{
		const TCHAR* Role;
		const char* Sentence;
	};
	// Roles compare without case. "other" and a role that is not known both give the sentence
	// without a purpose and are not refused.
	for (const FCase& Case : {FCase{TEXT("layout"), "Use @[x](asset:i) as the guide for layout and composition. p q r"},
			 FCase{TEXT("APPEARANCE"), "Use @[x](asset:i) as the guide for materials, colour and lighting. p q r"},
			 FCase{TEXT("subject"), "Use @[x](asset:i) as the subject to keep. p q r"}, FCase{TEXT("other"), "Use @[x](asset:i). p q r"},
			 FCase{TEXT("unknown"), "Use @[x](asset:i). p q r"}})
	{
		EXPECT_EQ(Utf8(FTeskuSceneImages::Compose(TEXT("p q r"), {Reference(TEXT("x"), Case.Role)}, {{TEXT("x"), TEXT("i")}}).GetValue()), Case.Sentence);
	}
	const auto Mentioned = FTeskuSceneImages::Compose(TEXT("@a with @b"), {Reference(TEXT("a"), TEXT("style")), Reference(TEXT("b"), TEXT("layout"))},
		{{TEXT("a"), TEXT("1")}, {TEXT("b"), TEXT("2")}});
	EXPECT_EQ(Utf8(Mentioned.GetValue()), "@[a](asset:1) with @[b](asset:2)") << "every reference mentioned: no sentence";
}

TEST(SceneImages, ComposeChecksThePromptGivenAndThePromptSent)
{
	// The minimum applies to the text as typed. With the sentence for the unmentioned reference,
	// these two characters would otherwise pass easily.
	const auto Short = FTeskuSceneImages::Compose(TEXT("ab"), {Reference(TEXT("x"), TEXT("layout"))}, {});
	ASSERT_TRUE(Short.HasError());
	EXPECT_EQ(Utf8(Short.GetError().Code), "prompt_short");
	EXPECT_EQ(Utf8(Short.GetError().Message), "Enter a prompt of at least 3 characters.");

	// "@x" becomes 47 + 1 characters: the prompt around it fills up to the limit.
	const FString Tail = TEXT(" @x");
	// The token takes 11 characters before the id, 36 for the id and 1 to close it, 48 in all.
	// With 16335 letters and the space that makes 16384 as sent, though only 16338 were typed.
	const FString Fits = FString::ChrN(16384 - 48 - 1, TEXT('p')) + Tail;
	const auto Limit = FTeskuSceneImages::Compose(Fits, {Reference(TEXT("x"), TEXT("layout"))}, {});
	ASSERT_TRUE(Limit.HasValue());
	EXPECT_EQ(Limit.GetValue().Len(), 16384);
	// One more letter makes 16385 as sent. The typed text is still well under the limit, so it is
	// the expanded prompt that is measured.
	const auto Over = FTeskuSceneImages::Compose(TEXT("p") + Fits, {Reference(TEXT("x"), TEXT("layout"))}, {});
	ASSERT_TRUE(Over.HasError());
	EXPECT_EQ(Utf8(Over.GetError().Code), "prompt_too_long");
	EXPECT_EQ(Utf8(Over.GetError().Message), "The prompt is 16385 characters as sent (references expand to asset tokens); Tesku takes at most 16384.");
}

TEST(SceneImages, NamedIdsFollowTheOrderOfTheirFirstToken)
{
	struct FCase
	{
		const TCHAR* Prompt;
		std::vector<std::string> Named;
	};
	// Ids compare without case but come back as the list spells them, so "asset:a" gives "A". Ids
	// outside the list are passed over, and a repeated one counts once, at its first place. A
	// space, an empty id or a missing bracket makes it no token, but a broken start does not hide
	// the token that begins inside it.
	const FCase Cases[] = {
		{TEXT("@[b](asset:B) and @[a](asset:A) and @[b](asset:B)"), {"B", "A"}},
		{TEXT("@[c](asset:C) @[a](asset:a)"), {"a"}},
		{TEXT("@[a](asset: A)"), {}},
		{TEXT("@[a](asset:)"), {}},
		{TEXT("@[a](asset:A"), {}},
		{TEXT("@[a] (asset:A)"), {}},
		{TEXT("@[x@[a](asset:A)"), {"A"}},
	};
	for (const FCase& Case : Cases)
	{
		std::vector<std::string> Named;
		for (const FString& Id : FTeskuSceneImages::NamedInPromptOrder(Case.Prompt, {TEXT("A"), TEXT("B")})) { Named.push_back(Utf8(Id)); }
		EXPECT_EQ(Named, Case.Named) << Utf8(Case.Prompt);
	}
}

TEST(SceneImages, ImageSizesComeFromTheHeaders)
{
	// The top two bits of each size are not part of it, so 0xC000 together with 640 must read as
	// 640. The six bytes of filler in front are not looked at.
	const std::string WebpLossy = "RIFF"s + Le32(100) + "WEBPVP8 " + Le32(50) + std::string(6, 'v') + Le16(0xC000 | 640) + Le16(480);
	// Width and height are packed as 14 bits each, both less one. With all 28 bits set, each is
	// 16383 and reads as 16384.
	const std::string WebpLossless = "RIFF"s + Le32(100) + "WEBPVP8L" + Le32(50) + "\x2f"s + Le32(0x0FFFFFFF) + "padding";
	// Each size is stored in three bytes and less one, so 1919 and 1079 stand for 1920 by 1080.
	const std::string WebpExtended = "RIFF"s + Le32(100) + "WEBPVP8X" + Le32(10) + Le32(0) + Le24(1919) + Le24(1079);
	struct FCase
	{
		const char* Name;
		std::string Bytes;
		bool bRead;
		int32 Width;
		int32 Height;
	};
	const FCase Cases[] = {
		{"png", Png(1376, 768), true, 1376, 768},
		{"png of 23 bytes", Png(10, 10).substr(0, 23), false, 0, 0},
		{"png of width 0", Png(0, 10), false, 0, 0},
		{"baseline jpeg", Jpeg(0xC0, 1024, 768), true, 1024, 768},
		{"progressive jpeg", Jpeg(0xC2, 800, 600), true, 800, 600},
		{"jpeg of tables only", "\xFF\xD8"s + "\xFF\xC4"s + Be16(4) + "tt" + "\xFF\xC4"s + Be16(4) + "tt" + std::string(10, '\0'), false, 0, 0},
		{"webp lossy", WebpLossy, true, 640, 480},
		{"webp lossless of all ones", WebpLossless, true, 16384, 16384},
		{"webp extended", WebpExtended, true, 1920, 1080},
		{"webp of another chunk", "RIFF"s + Le32(100) + "WEBPALPH" + std::string(20, 'a'), false, 0, 0},
		{"gif", "GIF89a" + std::string(30, 'g'), false, 0, 0},
	};
	for (const FCase& Case : Cases)
	{
		// Starting at -1 shows that a failed read sets both sizes to 0 and does not leave them as
		// they were.
		int32 Width = -1;
		int32 Height = -1;
		EXPECT_EQ(FTeskuSceneImages::ImageSize(Bytes(Case.Bytes), Width, Height), Case.bRead) << Case.Name;
		EXPECT_EQ(Width, Case.Width) << Case.Name;
		EXPECT_EQ(Height, Case.Height) << Case.Name;
	}
}

TEST(SceneImages, NewNodesGoInANewRowOrBesideTheEditedNode)
{
	const TSharedPtr<FJsonObject> Empty = JsonObject(R"({"nodes":[],"links":[]})");
	const TSharedPtr<FJsonObject> Generation = JsonObject(R"({"kind":"generate","source":null})");
	// The id is put into the JSON as it is, so it must not contain quotes or backslashes.
	const auto Edit = [](const char* NodeId) { return JsonObject((std::string(R"({"kind":"edit","source":{"node_id":")") + NodeId + "\"}}").c_str()); };
	// New nodes go 400 to the right of their source, so for "src" at 100 the column is at 500. The
	// entry that is no object and the node without a position must be passed over.
	const TSharedPtr<FJsonObject> Column = JsonObject(R"({"nodes":[{"id":"src","position":{"x":100,"y":50}},{"id":"a","position":{"x":500,"y":50}},
		{"id":"b","position":{"x":500,"y":250}},"noise",{"id":"c"}]})");
	struct FCase
	{
		const char* Name;
		TSharedPtr<FJsonObject> Graph;
		TSharedPtr<FJsonObject> Request;
		double X;
		double Y;
	};
	// A generated image goes to x 400, 400 below the lowest node: 300 gives 700. An edit goes
	// beside its source, at the source's height if no node of that column is lower, and otherwise
	// 400 below the lowest one there: 250 gives 650. Less than one unit from the column counts as
	// in it, so 500.9 does and 501 does not. An unknown source is treated like a generation.
	const FCase Cases[] = {
		{"empty graph", Empty, Generation, 400, 0},
		{"below the lowest node", JsonObject(R"({"nodes":[{"id":"n","position":{"x":0,"y":300}},{"id":"m","position":{"x":900,"y":-20}}]})"), Generation, 400, 700},
		{"beside the source, below its column", Column, Edit("SRC"), 500, 650},
		{"source unknown", Column, Edit("gone"), 400, 650},
		{"nothing in the column", JsonObject(R"({"nodes":[{"id":"src","position":{"x":100,"y":50}}]})"), Edit("src"), 500, 50},
		{"column nodes above the source", JsonObject(R"({"nodes":[{"id":"src","position":{"x":100,"y":50}},{"id":"a","position":{"x":500,"y":10}}]})"), Edit("src"), 500, 50},
		{"x 500.9 is in the column", JsonObject(R"({"nodes":[{"id":"src","position":{"x":100,"y":50}},{"id":"a","position":{"x":500.9,"y":60}}]})"), Edit("src"), 500, 460},
		{"x 501 is not", JsonObject(R"({"nodes":[{"id":"src","position":{"x":100,"y":50}},{"id":"a","position":{"x":501,"y":60}}]})"), Edit("src"), 500, 50},
	};
	for (const FCase& Case : Cases)
	{
		const UE::Tesku::SceneImages::FGraphPoint Point = UE::Tesku::SceneImages::PlanLayout(Case.Graph, Case.Request);
		EXPECT_DOUBLE_EQ(Point.X, Case.X) << Case.Name;
		EXPECT_DOUBLE_EQ(Point.Y, Case.Y) << Case.Name;
	}
}

TEST(SceneImages, GraphLinksAreKeyedBySourceTargetAndSocket)
{
	// The key is source, target and socket. A missing or empty socket means "image", and an empty
	// "source" or "target" falls back to the field ending in "_id", so l3 gets the key
	// "c|n|image". l1 and l4 share a key, which leaves three links of four.
	const TMap<FString, FString> Links = UE::Tesku::SceneImages::GraphLinkIds(JsonObject(R"({"links":[
		{"id":"l1","source_id":"a","target_id":"n"},
		{"id":"l2","source":"b","target":"n","target_socket_id":"references"},
		{"id":"l3","source":"","source_id":"c","target":"","target_id":"n","target_socket_id":""},
		{"id":"l4","source_id":"a","target_id":"n","target_socket_id":"image"},
		"noise"]})"));
	EXPECT_EQ(Links.Num(), 3);
	EXPECT_EQ(Utf8(Links.FindRef(TEXT("a|n|image"))), "l4") << "a later link of one key replaces the earlier";
	EXPECT_EQ(Utf8(Links.FindRef(TEXT("b|n|references"))), "l2");
	EXPECT_EQ(Utf8(Links.FindRef(TEXT("c|n|image"))), "l3");
	EXPECT_TRUE(UE::Tesku::SceneImages::GraphLinkIds(JsonObject("{}")).IsEmpty());
}

TEST(SceneImages, AnOrphanIsANodeALostCreationCouldHaveLeft)
{
	struct FCase
	{
		const char* Name;
		const char* Nodes;
		const char* Found;
	};
	// The node must have the whole type, without regard to case, and be less than one unit away on
	// each axis: 0.5 passes and 1 does not. A run or an image shows that it is in use, and an id
	// in the journal that its creation was not lost. If several fit, the first in the graph is
	// taken.
	const FCase Cases[] = {
		{"half a unit off", R"([{"id":"o","type":"IMAGE","position":{"x":-399.5,"y":0.5}}])", "o"},
		{"one unit off", R"([{"id":"o","type":"image","position":{"x":-399,"y":0}}])", ""},
		{"another type", R"([{"id":"o","type":"image-edit","position":{"x":-400,"y":0}}])", ""},
		{"with a run", R"([{"id":"o","type":"image","position":{"x":-400,"y":0},"properties":{"execution_id":"e"}}])", ""},
		{"with an image", R"([{"id":"o","type":"image","position":{"x":-400,"y":0},"properties":{"image_asset_id":"i"}}])", ""},
		{"known to the journal", R"([{"id":"known","type":"image","position":{"x":-400,"y":0}}])", ""},
		{"the first of two", R"([{"id":"p","type":"image","position":{"x":-400,"y":0}},{"id":"q","type":"image","position":{"x":-400,"y":0}}])", "p"},
	};
	for (const FCase& Case : Cases)
	{
		const TSharedPtr<FJsonObject> Graph = JsonObject((std::string("{\"nodes\":") + Case.Nodes + "}").c_str());
		// The wanted position is -400, 0, and the known id is given in capitals to show that ids
		// compare without case. An empty result means that no node fits.
		EXPECT_EQ(Utf8(UE::Tesku::SceneImages::FindOrphanNode(Graph, TEXT("image"), UE::Tesku::SceneImages::FGraphPoint{-400, 0}, {TEXT("KNOWN")})), Case.Found) << Case.Name;
	}
}

// The renders and the project folder are state shared by the whole process, so both are put back
// after each test. The list is also emptied beforehand, in case other tests in the run left
// entries.
class FSessionRendersTest : public testing::Test
{
protected:
	void SetUp() override
	{
		// The project folder is made absolute because the folder for renders is derived from it
		// and the tests compare full paths.
		Project = FPaths::Combine(FPaths::ConvertRelativePathToFull(FPlatformMisc::GetEnvironmentVariable(TEXT("TESKU_TEST_HOME"))), TEXT("renders-project"));
		UE::Testing::SetProjectDir(Project);
		FTeskuSessionRenders::Reset();
	}
	void TearDown() override
	{
		FTeskuSessionRenders::Reset();
		UE::Testing::ResetProjectDir();
	}
	FString Project;
};

TEST_F(FSessionRendersTest, RendersAreKeptOncePerFileNewestLast)
{
	const FString Dir = FTeskuSessionRenders::Dir();
	EXPECT_TRUE(Dir.EndsWith(TEXT("Saved/Tesku/Renders"))) << Utf8(Dir);
	// A path outside the renders folder is ignored without any error, so a caller who needs to
	// know has to ask Contains.
	FTeskuSessionRenders::Add(TEXT("/elsewhere/shot.png"));
	EXPECT_FALSE(FTeskuSessionRenders::Contains(TEXT("/elsewhere/shot.png")));
	EXPECT_TRUE(FTeskuSessionRenders::All().IsEmpty());

	// Relative paths resolve against the folder the engine makes full paths from.
	const FString Here = FPaths::GetPath(FPaths::ConvertRelativePathToFull(FString(TEXT("probe"))));
	// The relative spelling is worked out from the real starting folder, so the test does not
	// depend on where it is run.
	const FString Relative(std::filesystem::relative(std::filesystem::path(Utf8(Dir + TEXT("/shot.png"))), std::filesystem::path(Utf8(Here))).string().c_str());
	struct FSpelling
	{
		const char* Name;
		FString Path;
	};
	const FSpelling Spellings[] = {
		{"other letter case", Dir + TEXT("/SHOT.PNG")},
		{"back slashes and ..", Dir + TEXT("\\a\\..\\shot.png")},
		{"a . segment", Dir + TEXT("/./shot.png")},
		{"relative", Relative},
	};
	// The list is not emptied between rounds, so the count of two also shows that the spellings of
	// earlier rounds added nothing.
	for (const FSpelling& Spelling : Spellings)
	{
		FTeskuSessionRenders::Add(Dir + TEXT("/shot.png"));
		FTeskuSessionRenders::Add(Dir + TEXT("/a/view.jpg"));
		// The render is already listed, ahead of the view. Adding it again under another spelling
		// must move that entry behind the view and not make a third.
		FTeskuSessionRenders::Add(Spelling.Path);
		EXPECT_TRUE(FTeskuSessionRenders::Contains(Spelling.Path)) << Spelling.Name;
		const TArray<FString> Listed = FTeskuSessionRenders::All();
		ASSERT_EQ(Listed.Num(), 2) << Spelling.Name;
		EXPECT_EQ(Listed.Last(), Dir + TEXT("/shot.png")) << Spelling.Name << ": one entry, moved to the end";
	}
	const TArray<FString> All = FTeskuSessionRenders::All();
	// Find compares file names, with or without the extension and without case. A name with a
	// folder in front finds nothing, and neither does an empty one.
	EXPECT_EQ(FTeskuSessionRenders::Find(TEXT("shot")), All.Last());
	EXPECT_EQ(FTeskuSessionRenders::Find(TEXT("SHOT.png")), All.Last());
	EXPECT_EQ(FTeskuSessionRenders::Find(TEXT("Renders/shot.png")), TEXT(""));
	EXPECT_EQ(FTeskuSessionRenders::Find(TEXT("")), TEXT(""));

	// Two folders now hold a "view.jpg", and the name alone leads to the newer one.
	FTeskuSessionRenders::Add(Dir + TEXT("/b/view.jpg"));
	EXPECT_TRUE(FTeskuSessionRenders::Find(TEXT("view")).EndsWith(TEXT("/b/view.jpg"))) << "the one added last";
	FTeskuSessionRenders::Reset();
	EXPECT_TRUE(FTeskuSessionRenders::All().IsEmpty());
	EXPECT_EQ(FTeskuSessionRenders::Find(TEXT("view")), TEXT(""));
}

TEST_F(FSessionRendersTest, ManyThreadsAddAndFindAtOnce)
{
	const FString Dir = FTeskuSessionRenders::Dir();
	std::vector<std::thread> Threads;
	for (int32 Thread = 0; Thread < 8; ++Thread)
	{
		// Both values are copied into the thread, because the loop changes its counter while the
		// thread runs.
		Threads.emplace_back([Dir, Thread]()
			{
				for (int32 Index = 0; Index < 200; ++Index)
				{
					// 200 rounds over 50 names add each file four times, so the threads both
					// insert entries and move existing ones.
					FTeskuSessionRenders::Add(FString::Printf(TEXT("%s/t%d/r%d.png"), *Dir, Thread, Index % 50));
					// The same names exist in the folders of all threads, so this search reads
					// entries that others are adding. Its answer depends on timing and is not
					// checked.
					FTeskuSessionRenders::Find(FString::Printf(TEXT("r%d"), Index % 50));
					FTeskuSessionRenders::Contains(FString::Printf(TEXT("%s/t%d/r0.png"), *Dir, Thread));
				}
			});
	}
	// The threads must be done before the count is taken and before TearDown empties the list.
	for (std::thread& Thread : Threads) { Thread.join(); }
	// Eight folders with 50 files each: a lost insertion would give fewer than 400 and a doubled
	// one more.
	EXPECT_EQ(FTeskuSessionRenders::All().Num(), 8 * 50);
}
