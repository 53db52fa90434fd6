// The studio API's pure parts: project names, the project record, the text rule of answers, node
// helpers, content types, the missing-project test, graph references and run states.
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "StudioTestSupport.h"
#include "TeskuTestHelpers.h"

TEST(TeskuStudioHelpers, CleanProjectNameCollapsesWhiteSpaceAndRefusesBadNames)
{
	// The second entry has stray spaces on purpose, for the last row of the table.
	const TArray<FString> Listed = {TEXT("Forest Kit"), TEXT("  Spaced  Out ")};
	struct FCase
	{
		FString Name;
		const char* Clean;
		const char* Error;
	};
	const FString Long200 = FString::ChrN(200, TEXT('a'));
	// White space is trimmed and collapsed before the name is compared, so "forest   KIT" becomes
	// "forest KIT" and clashes with "Forest Kit" ignoring case; the message quotes the user's own
	// spelling. Listed names are not collapsed in the same way, so "Spaced Out" passes. The limit
	// is inclusive: 200 characters pass and 201 fail.
	const FCase Cases[] = {
		{TEXT(" \tRocks \t and\r\nmoss \t"), "Rocks and moss", nullptr},
		{Long200, nullptr, nullptr},
		{TEXT("   \t "), nullptr, "Enter a name for the project."},
		{FString::ChrN(201, TEXT('a')), nullptr, "Project names can be at most 200 characters."},
		{TEXT("forest   KIT"), nullptr, "You already have a project called \"forest KIT\". Pick it from the list instead."},
		{TEXT("Spaced Out"), "Spaced Out", nullptr},
	};
	for (const FCase& Case : Cases)
	{
		const auto Result = FTeskuStudioApi::CleanProjectName(Case.Name, Listed);
		if (Case.Error)
		{
			ASSERT_TRUE(Result.HasError()) << Utf8(Case.Name);
			EXPECT_EQ(Utf8(Result.GetError().Message), Case.Error);
			EXPECT_EQ(Utf8(Result.GetError().Code), "invalid_name");
			EXPECT_EQ(Result.GetError().Kind, ETeskuErrorKind::Service);
		}
		else
		{
			ASSERT_TRUE(Result.HasValue()) << Utf8(Case.Name) << ": " << Utf8(Result.GetError().Message);
			// A row with neither Clean nor Error is the 200 character name, which must come back
			// unchanged.
			EXPECT_EQ(Utf8(Result.GetValue()), Case.Clean ? Case.Clean : Utf8(Long200));
		}
	}
}

// Keys are tried in a fixed order, and an empty text counts as absent, so the next key or the
// default takes over.
TEST(TeskuStudioHelpers, ProjectRecordsReadTheirKeysWithFallbacks)
{
	struct FCase
	{
		const char* Json;
		const char* Id;
		const char* Name;
		const char* Graph;
		int64 UpdatedAt;
	};
	// In the second row id beats project_id, and the empty active_graph_id gives way to graph_id
	// "g"; in the third the filled one wins. With neither, the graph is "root". The time drops its
	// fraction and may come as the text "12", while an array reads as 0. An object as id gives an
	// empty id.
	const FCase Cases[] = {
		{"{\"project_id\":42}", "42", "Untitled project", "root", 0},
		{"{\"id\":\"a\",\"project_id\":\"b\",\"name\":\"N\",\"active_graph_id\":\"\",\"graph_id\":\"g\"}", "a", "N", "g", 0},
		{"{\"id\":\"a\",\"active_graph_id\":\"act\",\"graph_id\":\"g\",\"updated_at\":1700000000.9}", "a", "Untitled project", "act", 1700000000},
		{"{\"id\":\"a\",\"name\":7,\"updated_at\":\"12\"}", "a", "7", "root", 12},
		{"{\"id\":\"a\",\"updated_at\":[1]}", "a", "Untitled project", "root", 0},
		{"{\"id\":{\"x\":1}}", "", "Untitled project", "root", 0},
	};
	for (const FCase& Case : Cases)
	{
		const FTeskuStudioProject Project = FTeskuStudioProject::FromJson(JsonOf(Case.Json));
		EXPECT_EQ(Utf8(Project.ProjectId), Case.Id) << Case.Json;
		EXPECT_EQ(Utf8(Project.Name), Case.Name) << Case.Json;
		EXPECT_EQ(Utf8(Project.GraphId), Case.Graph) << Case.Json;
		EXPECT_EQ(Project.UpdatedAt, Case.UpdatedAt) << Case.Json;
	}
	EXPECT_TRUE(FTeskuStudioProject::FromJson(nullptr).ProjectId.IsEmpty());

	FTeskuStudioProject Project = FTeskuStudioProject::FromJson(JsonOf("{\"id\":\"p\",\"name\":\"N\",\"graph_id\":\"g\",\"updated_at\":5}"));
	// The time of 5 is read but not written back, so a record restored from this form has no
	// update time.
	EXPECT_EQ(JsonText(Project.ToJson()), "{\"project_id\":\"p\",\"name\":\"N\",\"graph_id\":\"g\"}");
	EXPECT_TRUE(Project.Graph() == FTeskuGraphRef(TEXT("P"), TEXT("G")));
}

// FieldText is the one conversion behind ids and names in answers, so what it turns into an empty
// string is what callers treat as missing.
TEST(TeskuStudioHelpers, TheTextRuleReadsStringsAndWholeNumbersOnly)
{
	struct FCase
	{
		const char* Value;
		const char* Text;
	};
	// Fractions are cut toward zero, so -3.7 gives -3 and not -4. The number 9007199254740993 is
	// 2^53 + 1, which a double cannot hold, so it comes out right only if the digits never pass
	// through one. A number beyond the int64 range stops at 9223372036854775807.
	const FCase Cases[] = {
		{"\"abc\"", "abc"},
		{"\"\"", ""},
		{"17", "17"},
		{"12.9", "12"},
		{"-3.7", "-3"},
		{"1e3", "1000"},
		{"9007199254740993", "9007199254740993"},
		{"12345678901234567890", "9223372036854775807"},
		{"true", ""},
		{"null", ""},
		{"[1]", ""},
		{"{\"a\":1}", ""},
	};
	for (const FCase& Case : Cases)
	{
		// The value is pasted in as raw JSON, which is why the string rows carry their own quotes.
		const TSharedPtr<FJsonObject> Object = JsonOf(std::string("{\"v\":") + Case.Value + "}");
		ASSERT_TRUE(Object.IsValid()) << Case.Value;
		EXPECT_EQ(Utf8(FTeskuStudioApi::FieldText(Object, TEXT("v"))), Case.Text) << Case.Value;
	}
	EXPECT_TRUE(FTeskuStudioApi::FieldText(JsonOf("{}"), TEXT("v")).IsEmpty());
	EXPECT_TRUE(FTeskuStudioApi::FieldText(TSharedPtr<FJsonObject>(), TEXT("v")).IsEmpty());
}

TEST(TeskuStudioHelpers, NodeHelpersToleratePartialGraphs)
{
	// The graph mixes in a bare number, a node without properties, and two ids that differ only in
	// case, so that each helper meets incomplete data.
	const TSharedPtr<FJsonObject> Graph = JsonOf(
		"{\"nodes\":[7,{\"id\":\"Edit-1\",\"type\":\"IMAGE-EDIT\",\"properties\":{\"output_image_asset_id\":\"\",\"image_asset_id\":\"in\"}},"
		"{\"id\":\"edit-2\",\"type\":\"image-edit\",\"properties\":{\"output_image_asset_id\":\"out\",\"image_asset_id\":\"in\"}},"
		"{\"id\":\"img\",\"type\":\"image\",\"properties\":{\"output_image_asset_id\":\"out\",\"image_asset_id\":\"own\"}},"
		"{\"id\":\"bare\",\"type\":\"image\"},{\"id\":\"edit-1\",\"type\":\"image\"}]}");
	EXPECT_EQ(FTeskuStudioApi::CountNodes(Graph), 6) << "every element of the array counts";
	EXPECT_EQ(FTeskuStudioApi::CountNodes(JsonOf("{}")), 0);
	EXPECT_EQ(FTeskuStudioApi::CountNodes(nullptr), 0);

	struct FCase
	{
		const TCHAR* NodeId;
		const char* ImageAsset;
	};
	// An edit node shows its output, or its input while the output is still empty: Edit-1 gives
	// "in" and edit-2 gives "out". A plain image node gives its own image even though an output is
	// present, and a node without properties gives an empty text.
	const FCase Cases[] = {
		{TEXT("edit-1"), "in"},
		{TEXT("EDIT-2"), "out"},
		{TEXT("img"), "own"},
		{TEXT("bare"), ""},
	};
	for (const FCase& Case : Cases)
	{
		const TSharedPtr<FJsonObject> Node = FTeskuStudioApi::FindNode(Graph, Case.NodeId);
		ASSERT_TRUE(Node.IsValid()) << Utf8(Case.NodeId);
		EXPECT_EQ(Utf8(FTeskuStudioApi::NodeImageAsset(Node)), Case.ImageAsset) << Utf8(Case.NodeId);
	}
	EXPECT_EQ(Utf8(FTeskuStudioApi::FieldText(FTeskuStudioApi::FindNode(Graph, TEXT("EDIT-1")), TEXT("type"))), "IMAGE-EDIT") << "the first match wins";
	EXPECT_FALSE(FTeskuStudioApi::FindNode(Graph, TEXT("none")).IsValid());
	// A "nodes" value that is not an array counts as having no nodes.
	EXPECT_FALSE(FTeskuStudioApi::FindNode(JsonOf("{\"nodes\":{}}"), TEXT("img")).IsValid());
	// NodeProperties returns an empty object instead of a null pointer, for a node without
	// properties and for no node at all, so its result can be used without a check.
	EXPECT_EQ(FTeskuStudioApi::NodeProperties(FTeskuStudioApi::FindNode(Graph, TEXT("bare")))->Values.Num(), 0);
	EXPECT_EQ(FTeskuStudioApi::NodeProperties(nullptr)->Values.Num(), 0);
}

TEST(TeskuStudioHelpers, ImageContentTypeGoesByTheExtension)
{
	struct FCase
	{
		const TCHAR* Path;
		const char* Type;
	};
	// The extension is compared ignoring case and taken from the last path part only, so the dot
	// in "folder.png/file" does not count. An empty result means the type is not supported.
	const FCase Cases[] = {
		{TEXT("/a/shot.png"), "image/png"},
		{TEXT("SHOT.JPG"), "image/jpeg"},
		{TEXT("x.jpeg"), "image/jpeg"},
		{TEXT("x.WebP"), "image/webp"},
		{TEXT("x.gif"), ""},
		{TEXT("noextension"), ""},
		{TEXT("folder.png/file"), ""},
	};
	for (const FCase& Case : Cases) { EXPECT_EQ(Utf8(FTeskuStudioApi::ImageContentType(Case.Path)), Case.Type) << Utf8(Case.Path); }
}

// The marker project_not_found is accepted as the error's code or anywhere in its message, in any
// case. A plain 404 is not enough, because a missing node or graph answers with that status too.
TEST(TeskuStudioHelpers, AMissingProjectIsToldByItsCodeOrMessage)
{
	EXPECT_TRUE(FTeskuStudioApi::IsProjectMissing(FTeskuError::Api(TEXT("gone"), 404, TEXT("project_not_found"))));
	EXPECT_TRUE(FTeskuStudioApi::IsProjectMissing(FTeskuError::Network(TEXT("Request failed: HTTP 404 (Project_Not_Found)"))));
	EXPECT_FALSE(FTeskuStudioApi::IsProjectMissing(FTeskuError::Api(TEXT("Request failed: HTTP 404"), 404, TEXT("NOT_FOUND"))));
}

TEST(TeskuStudioHelpers, GraphReferencesAreSetWithBothIdsAndCompareIgnoringCase)
{
	EXPECT_FALSE(FTeskuGraphRef().IsSet());
	EXPECT_FALSE(FTeskuGraphRef(TEXT("p"), TEXT("")).IsSet());
	EXPECT_FALSE(FTeskuGraphRef(TEXT(""), TEXT("g")).IsSet());
	EXPECT_TRUE(FTeskuGraphRef(TEXT("p"), TEXT("g")).IsSet());
	// Both ids are compared ignoring case, so code that hashes or sorts these references must
	// ignore it too.
	EXPECT_TRUE(FTeskuGraphRef(TEXT("Proj"), TEXT("ROOT")) == FTeskuGraphRef(TEXT("proj"), TEXT("root")));
	EXPECT_TRUE(FTeskuGraphRef(TEXT("proj"), TEXT("root")) != FTeskuGraphRef(TEXT("proj"), TEXT("root2")));
}

TEST(TeskuStudioHelpers, ExecutionStatesTellSuccessEndAndFailure)
{
	struct FCase
	{
		const TCHAR* Status;
		bool bSucceeded;
		bool bTerminal;
	};
	// Success implies an end, but not the other way round. Status words are compared whole and
	// ignoring case, and a word outside the known ones, or an empty status, counts as not ended
	// yet.
	const FCase Cases[] = {
		{TEXT("succeeded"), true, true},
		{TEXT("PARTIAL_SUCCEEDED"), true, true},
		{TEXT("Failed"), false, true},
		{TEXT("CANCELED"), false, true},
		{TEXT("CANCELLED"), false, false},
		{TEXT("Running"), false, false},
		{TEXT(""), false, false},
	};
	for (const FCase& Case : Cases)
	{
		FTeskuExecutionState State;
		State.Status = Case.Status;
		EXPECT_EQ(State.Succeeded(), Case.bSucceeded) << Utf8(Case.Status);
		EXPECT_EQ(State.IsTerminal(), Case.bTerminal) << Utf8(Case.Status);
	}

	// The same state is filled step by step, so the order of these lines matters. The text falls
	// back from message with code, to either one alone, to a sentence naming the status.
	FTeskuExecutionState State;
	State.Status = TEXT("FAILED");
	EXPECT_EQ(Utf8(State.Failure()), "Run ended with status FAILED.");
	State.ErrorCode = TEXT("NSFW");
	EXPECT_EQ(Utf8(State.Failure()), "NSFW");
	State.ErrorMessage = TEXT("Refused.");
	EXPECT_EQ(Utf8(State.Failure()), "Refused. (NSFW)");
	State.ErrorCode.Empty();
	EXPECT_EQ(Utf8(State.Failure()), "Refused.");

	// The stage name is used twice, as the value of failed_stage and as the prefix of the
	// execution id's key. The error code was emptied above and is still written, so readers can
	// count on the key being there.
	State.ExecutionId = TEXT("e1");
	EXPECT_EQ(JsonText(State.Details(TEXT("mesh"))),
		"{\"failed_stage\":\"mesh\",\"mesh_execution_id\":\"e1\",\"execution_status\":\"FAILED\",\"error_code\":\"\",\"error_message\":\"Refused.\"}");
}
