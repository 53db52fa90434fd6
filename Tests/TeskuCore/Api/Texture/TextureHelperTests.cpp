// The texture API's pure parts: its word tests, the image run body, run maps, the mesh source of
// a retexture and the run and batch states.
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "Api/Studio/StudioTestSupport.h"
#include "TeskuTestHelpers.h"

// These tests cover the decisions the texture API makes without a request: which words it knows,
// what goes into a body, what it takes from an answer and when a run or batch is over. JSON inputs
// are built from text with JsonOf, and JSON results are compared as condensed text, so key order
// counts as well as content. The state structs are filled by hand here; in the wait tests the same
// checks decide when polling stops. None of the tests touches the fake service.
TEST(TeskuTextureHelpers, WordTestsIgnoreCaseAndTakeWholeWords)
{
	EXPECT_TRUE(FTeskuTextureApi::IsRetextureMode(TEXT("EDIT")));
	EXPECT_TRUE(FTeskuTextureApi::IsRetextureMode(TEXT("blank")));
	EXPECT_FALSE(FTeskuTextureApi::IsRetextureMode(TEXT("edits")));
	EXPECT_TRUE(FTeskuTextureApi::IsRetextureWorkflow(TEXT("MultiView")));
	EXPECT_FALSE(FTeskuTextureApi::IsRetextureWorkflow(TEXT("")));
	EXPECT_TRUE(FTeskuTextureApi::IsTilingMode(TEXT("Already_Tiled")));
	EXPECT_FALSE(FTeskuTextureApi::IsTilingMode(TEXT("tiled")));
	// These three types pass both tests. The "3d-edit" checks below show that the sets differ:
	// such a node holds a mesh but does not link to a retexture.
	for (const TCHAR* Type : {TEXT("generate-3d"), TEXT("ORIGINAL-3D-ASSET"), TEXT("3d-retexture")})
	{
		EXPECT_TRUE(FTeskuTextureApi::LinksToRetexture(Type)) << Utf8(Type);
		EXPECT_TRUE(FTeskuTextureApi::IsMeshNodeType(Type)) << Utf8(Type);
	}
	EXPECT_FALSE(FTeskuTextureApi::LinksToRetexture(TEXT("3d-edit")));
	EXPECT_TRUE(FTeskuTextureApi::IsMeshNodeType(TEXT("3d-edit")));
	EXPECT_FALSE(FTeskuTextureApi::IsMeshNodeType(TEXT("image")));
}

TEST(TeskuTextureHelpers, TheImageRunBodySendsOnlyTheOptionsThatApply)
{
	struct FCase
	{
		const TCHAR* Tiling;
		bool bDisplacement;
		const char* Body;
	};
	// A tiling word that is empty, NON_TILED or unknown is left out, but it does not hold back the
	// displacement: "wavy" with true still sends that option. A known word goes out in the
	// caller's own case. With nothing to send there is no "options" key at all, rather than an
	// empty object.
	const FCase Cases[] = {
		{TEXT("NON_TILED"), false, "{\"asset_id\":\"a\"}"},
		{TEXT(""), false, "{\"asset_id\":\"a\"}"},
		{TEXT("wavy"), true, "{\"asset_id\":\"a\",\"options\":{\"displacement\":true}}"},
		{TEXT("already_tiled"), false, "{\"asset_id\":\"a\",\"options\":{\"tiling_mode\":\"already_tiled\"}}"},
		{TEXT("Make_Tileable"), true, "{\"asset_id\":\"a\",\"options\":{\"tiling_mode\":\"Make_Tileable\",\"displacement\":true}}"},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(JsonText(FTeskuTextureApi::ImageExecutionBody(TEXT("a"), Case.Tiling, Case.bDisplacement)), Case.Body) << Utf8(Case.Tiling);
	}
}

TEST(TeskuTextureHelpers, RunMapsTakeObjectsWithADownloadAddress)
{
	// Two of the five entries qualify. "normal" has only a url, "ao" is a plain string and the
	// address of "height" is empty, so none of these becomes a map.
	const TMap<FString, FString> Maps = FTeskuTextureApi::ParseMaps(JsonOf(
		"{\"pbr_material_assets\":{\"base_color\":{\"download_url\":\"u1\"},\"normal\":{\"url\":\"u2\"},\"ao\":\"u3\",\"height\":{\"download_url\":\"\"},"
		"\"Metal/Rough\":{\"download_url\":\"u4\"}}}"));
	ASSERT_EQ(Maps.Num(), 2);
	EXPECT_EQ(Utf8(Maps.FindRef(TEXT("base_color"))), "u1");
	// The lookup ignores case, as the name was sent as "Metal/Rough".
	EXPECT_EQ(Utf8(Maps.FindRef(TEXT("metal/rough"))), "u4");
	// An array where an object is expected, or no object at all, reads as no maps and not as a
	// failure.
	EXPECT_EQ(FTeskuTextureApi::ParseMaps(JsonOf("{\"pbr_material_assets\":[]}")).Num(), 0);
	EXPECT_EQ(FTeskuTextureApi::ParseMaps(nullptr).Num(), 0);
}

TEST(TeskuTextureHelpers, TheMeshSourceOfARetextureIsFoundByNodeOrThroughItsPbrNode)
{
	// The graph is built so that the PBR route has to pass over wrong links. Into "pbr" come a
	// mesh on the "references" socket, an image, then "orig" on the "MESH" socket, and last a
	// second link from "gen" that must lose to the earlier match. Links name their ends either as
	// source and target or as source_id and target_id. The ids "orig" and "ORIG" count as one
	// node, of which the later entry supplies the type and the asset.
	const TSharedPtr<FJsonObject> Graph = JsonOf(
		"{\"nodes\":["
		"{\"id\":\"img\",\"type\":\"image\",\"properties\":{\"texture_asset_id\":\"i\"}},"
		"{\"id\":\"gen\",\"type\":\"generate-3d\",\"properties\":{\"texture_asset_id\":\"mesh-gen\"}},"
		"{\"id\":\"orig\",\"type\":\"Original-3D-Asset\",\"properties\":{\"texture_asset_id\":\"mesh-orig\"}},"
		"{\"id\":\"edit\",\"type\":\"3d-edit\",\"properties\":{}},"
		"{\"id\":\"pbr\",\"type\":\"generate-pbr-textures\",\"properties\":{\"texture_asset_id\":\"PBR-1\"}},"
		"{\"id\":\"pbr2\",\"type\":\"generate-pbr-textures\",\"properties\":{\"texture_asset_id\":\"pbr-2\"}},"
		"{\"id\":\"ORIG\",\"type\":\"3d-retexture\",\"properties\":{\"texture_asset_id\":\"mesh-re\"}}],"
		"\"links\":["
		"{\"source\":\"gen\",\"target\":\"pbr\",\"target_socket_id\":\"references\"},"
		"{\"source\":\"img\",\"target\":\"pbr\"},"
		"{\"source_id\":\"orig\",\"target_id\":\"pbr\",\"target_socket_id\":\"MESH\"},"
		"{\"source\":\"gen\",\"target\":\"pbr\"},"
		"{\"source_id\":\"edit\",\"target_id\":\"pbr2\"}]}");
	struct FCase
	{
		const TCHAR* NodeId;
		const TCHAR* PbrAssetId;
		const char* Result;
	};
	// A given node id decides alone: "img" yields nothing although "pbr-1" would lead to a mesh.
	// Only an empty node id takes the PBR route, where the asset id matches "PBR-1" without regard
	// to case. "pbr-2" ends in nothing because its source, "edit", has no texture_asset_id.
	const FCase Cases[] = {
		{TEXT("gen"), TEXT("pbr-1"), "{\"node_id\":\"gen\",\"node_type\":\"generate-3d\",\"mesh_asset_id\":\"mesh-gen\"}"},
		{TEXT("img"), TEXT("pbr-1"), "null"},
		{TEXT("missing"), TEXT(""), "null"},
		{TEXT(""), TEXT("pbr-1"), "{\"node_id\":\"orig\",\"node_type\":\"3d-retexture\",\"mesh_asset_id\":\"mesh-re\"}"},
		{TEXT(""), TEXT("pbr-2"), "null"},
		{TEXT(""), TEXT("unknown"), "null"},
		{TEXT(""), TEXT(""), "null"},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(JsonText(FTeskuTextureApi::MeshSource(Graph, Case.NodeId, Case.PbrAssetId)), Case.Result) << Utf8(Case.NodeId) << " / " << Utf8(Case.PbrAssetId);
	}
	// A null graph is answered with null even when a node id is given.
	EXPECT_EQ(JsonText(FTeskuTextureApi::MeshSource(nullptr, TEXT("gen"), TEXT(""))), "null");
}

TEST(TeskuTextureHelpers, RunAndBatchStatesTellTheirEnd)
{
	struct FCase
	{
		const TCHAR* Status;
		bool bTerminal;
		bool bSucceeded;
	};
	// A partial success is a success, since some maps were made. COMPLETED is a batch word and
	// leaves a run open; a wait on such a run goes on until its time-out.
	const FCase RunCases[] = {
		{TEXT("succeeded"), true, true},
		{TEXT("Partial_Succeeded"), true, true},
		{TEXT("FAILED"), true, false},
		{TEXT("canceled"), true, false},
		{TEXT("COMPLETED"), false, false},
		{TEXT("PROCESSING"), false, false},
	};
	for (const FCase& Case : RunCases)
	{
		FTeskuRunState State;
		State.Status = Case.Status;
		EXPECT_EQ(State.IsTerminal(), Case.bTerminal) << Utf8(Case.Status);
		EXPECT_EQ(State.Succeeded(), Case.bSucceeded) << Utf8(Case.Status);
	}
	// Batches have their own words: SUCCEEDED ends a run but not a batch, and an empty status
	// counts as still open.
	for (const auto& [Status, bTerminal] : std::vector<std::pair<const TCHAR*, bool>>{
			 {TEXT("completed"), true}, {TEXT("PARTIALLY_COMPLETED"), true}, {TEXT("Failed"), true}, {TEXT("SUCCEEDED"), false}, {TEXT(""), false}})
	{
		FTeskuBatchState Batch;
		Batch.Status = Status;
		EXPECT_EQ(Batch.IsTerminal(), bTerminal) << Utf8(Status);
	}

	// One state is filled step by step, so the order of these lines matters. The text falls back
	// from message with code to message alone, then to the code, and last to the status.
	FTeskuRunState Run;
	Run.Status = TEXT("CANCELED");
	EXPECT_EQ(Utf8(Run.Failure()), "Run ended with status CANCELED.");
	Run.ErrorCode = TEXT("USER");
	EXPECT_EQ(Utf8(Run.Failure()), "USER");
	Run.ErrorMessage = TEXT("Stopped by the user.");
	EXPECT_EQ(Utf8(Run.Failure()), "Stopped by the user. (USER)");
	// Without a code the message stands alone, with no empty brackets after it.
	Run.ErrorCode.Empty();
	EXPECT_EQ(Utf8(Run.Failure()), "Stopped by the user.");
}
