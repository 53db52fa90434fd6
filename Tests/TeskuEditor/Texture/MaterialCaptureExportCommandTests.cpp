// library_material, image_material, capture_reference and export_glb through the registry: the
// checks before a job, what the job is handed, and the GLB file written into Saved.
#include <filesystem>
#include "Commands/TeskuParams.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/StaticMesh.h"
#include "Engine/Light.h"
#include "Engine/World.h"
#include "HAL/FileManager.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "TeskuTestHelpers.h"
#include "TextureCommandTest.h"
#include "Texture/TeskuExportGlbCommand.h"
#include "Texture/TeskuMaterialStarts.h"

namespace
{
	using FMaterialCaptureCommandTest = FTextureCommandTest;
}

// The table goes through the registry and compares error text. The drain and the recorder then
// show that no refused call started a job, and the last part calls the start and check functions
// directly, where no schema stands in front of them.
TEST_F(FMaterialCaptureCommandTest, MaterialChecksComeBeforeAnyJob)
{
	PlaceBox(TEXT("/Game/Props/SM_Mug"), TEXT("Mug"));
	// A bare AActor has no Static Mesh, so next to Mug it gives the name and selection cases an
	// object that exists in the level but cannot take a material.
	AActor* Empty = GEditor->GetEditorWorldContext().World()->SpawnActor<AActor>();
	Empty->SetActorLabel(TEXT("Empty"));
	const std::string Png = Utf8(WriteFile(TEXT("wood.png"), 64));
	// One byte over the limit here and exactly the limit below: the pair pins the bound as
	// inclusive, so a change from "over" to "at or over" breaks the exact.webp case.
	const std::string Big = Utf8(WriteFile(TEXT("big.jpg"), TeskuTexture::MaxMaterialImageBytes + 1));
	const std::string Exact = Utf8(WriteFile(TEXT("exact.webp"), TeskuTexture::MaxMaterialImageBytes));
	struct FCase
	{
		const char* Name;
		const TCHAR* Command;
		std::string Params;
		std::string Expected;
	};
	// Order matters within a call as well. With Empty, Ghost and Spook asked for, the reply names
	// only the two unknown objects, although the meshless Empty comes first in the list. The webp
	// of exactly 10 MB is the one row that expects "<ok>", and so the one row that may start a
	// job.
	const TArray<FCase> Cases = {
		{"both image and file", TEXT("image_material"), R"({"image_asset_id": "img", "filepath": ")" + Png + R"("})",
			"invalid_params: Pass exactly one of image_asset_id or filepath."},
		{"neither", TEXT("image_material"), R"({"apply": false})", "invalid_params: Pass exactly one of image_asset_id or filepath."},
		{"blank id counts as none", TEXT("image_material"), R"({"image_asset_id": "  "})", "invalid_params: Pass exactly one of image_asset_id or filepath."},
		{"gif", TEXT("image_material"), R"({"filepath": "/tmp/a.gif"})", "invalid_params: Choose a .png, .jpg, .jpeg or .webp image."},
		{"missing", TEXT("image_material"), R"({"filepath": "/nowhere/a.png"})", "not_found: No image at /nowhere/a.png."},
		{"over 10 MB", TEXT("image_material"), R"({"filepath": ")" + Big + R"("})", "invalid_params: The image is over 10 MB."},
		{"exactly 10 MB", TEXT("image_material"), R"({"filepath": ")" + Exact + R"(", "apply": false})", "<ok>"},
		{"unknown names before meshless ones", TEXT("image_material"), R"({"image_asset_id": "img", "object_names": ["Empty", "Ghost", "Spook"]})",
			"not_found: No object named 'Ghost', 'Spook'."},
		{"meshless actor", TEXT("image_material"), R"({"image_asset_id": "img", "object_names": ["Empty", "Mug"]})",
			"not_a_mesh: 'Empty' has no Static Mesh to put a material on. Name Static Mesh actors, or pass apply=false to only make the material."},
		{"asset path without a mesh", TEXT("library_material"), R"({"asset_id": "lib", "asset_path": "/Game/None"})", "not_found: No Static Mesh at /Game/None."},
		{"blank asset id", TEXT("library_material"), R"({"asset_id": "   "})", "invalid_params: An asset id is required."},
		{"displacement too large", TEXT("library_material"), R"({"asset_id": "lib", "displacement_scale": 11})", "invalid_params: params.displacement_scale must be <= 10"},
		{"tiling word", TEXT("image_material"), R"({"image_asset_id": "img", "tiling_mode": "mirror"})", "invalid_params: params.tiling_mode must be one of"},
		{"capture mode", TEXT("capture_reference"), R"({"mode": "SCREEN"})", "invalid_params: params.mode must be one of"},
		{"selected mesh, nothing selected", TEXT("capture_reference"), R"({"mode": "SELECTED_MESH"})", "nothing_selected: Select one mesh, or pass object_name."},
		{"selected mesh, unknown name", TEXT("capture_reference"), R"({"mode": "selected_mesh", "object_name": "Ghost"})",
			"not_found: There is no object named 'Ghost' in this level."},
		{"selected mesh, meshless actor", TEXT("capture_reference"), R"({"mode": "SELECTED_MESH", "object_name": "Empty"})",
			"nothing_selected: Select one mesh, or pass object_name."},
	};
	for (const FCase& Case : Cases)
	{
		const std::string Outcome = Failure(Run(Case.Command, Case.Params));
		// Only the start of the outcome is compared, because schema messages such as "must be one
		// of" run on with text the table leaves out. An Expected left empty would therefore match
		// any outcome.
		EXPECT_EQ(Outcome.substr(0, Case.Expected.size()), Case.Expected) << Case.Name << ": " << Outcome;
	}
	// Jobs reach the recorder on their own time, so they must be finished before the count is
	// read. Without the drain a job started by mistake could still be on its way and go unnoticed.
	DrainJobs();
	EXPECT_EQ(Seen().ImageMaterials.Num(), 1) << "only the accepted file started a job";

	// The handlers repeat the displacement limits for callers that bypass the schema.
	EXPECT_EQ(Utf8(TeskuTexture::CheckDisplacementScale(-0.5).GetError().Message), "displacement_scale cannot be negative.");
	EXPECT_EQ(Utf8(TeskuTexture::CheckDisplacementScale(10.5).GetError().Message), "displacement_scale can be at most 10 (metres).");
	EXPECT_EQ(Utf8(TeskuTexture::StartImageMaterial(TEXT("img"), FString(), {}, FString(), false, FString(), FString(), FString(TEXT("Mirror")), false, {}).GetError().Message),
		"tiling_mode must be one of non_tiled, already_tiled, make_tileable.");
	// Called without the schema, a tiling word is read trimmed and in any letter case.
	const TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> Spaced =
		TeskuTexture::StartImageMaterial(TEXT("img"), FString(), {}, FString(), false, FString(), FString(), FString(TEXT("  Make_Tileable ")), false, {});
	// Must stop here on an error, since the next line takes the value out of the result. The job's
	// params hold the cleaned word, "make_tileable", not the padded text that was passed in.
	ASSERT_TRUE(Spaced.HasValue());
	EXPECT_EQ(Utf8(FTeskuParams::Str(Spaced.GetValue()->Params, TEXT("tiling_mode"), FString())), "make_tileable");
}

// Each command is started with Ok, its params are read from the returned job, and after one drain
// the recorded inputs show what the work itself received. The two views differ: params are the
// JSON summary, the inputs carry resolved actors and default values.
TEST_F(FMaterialCaptureCommandTest, JobsAreHandedTheirTargetsNamesAndOptions)
{
	AStaticMeshActor* Mug = PlaceBox(TEXT("/Game/Props/SM_Mug"), TEXT("Mug"));
	const FString Wood = WriteFile(TEXT("Oak Planks.png"), 64);

	// The object is asked for as "mug" while its label is "Mug". Names are matched without regard
	// to case, and the params below list the label as the level spells it.
	const TSharedPtr<FJsonObject> FromFile = Ok(TEXT("image_material"), "{\"filepath\": \"" + Utf8(Wood) + "\", \"object_names\": [\"mug\"], \"tiling_mode\": \"make_tileable\", \"displacement\": true}");
	const TSharedPtr<FTeskuJob> FileJob = JobOf(FromFile);
	ASSERT_TRUE(FileJob.IsValid());
	// A material made from a file has no image id when the job starts, so the key is present with
	// null instead of being dropped.
	EXPECT_EQ(JsonText(FileJob->Params), R"({"image_asset_id":null,"objects":["Mug"],"tiling_mode":"make_tileable","displacement":true})");
	EXPECT_EQ(Utf8(FileJob->GetMessage()), "Generating a material from the image...");
	const TSharedPtr<FJsonObject> FromId = Ok(TEXT("image_material"), R"({"image_asset_id": "img-7", "apply": false})");
	// The id is handed on without its outer spaces, as the params on the next line show.
	const TSharedPtr<FJsonObject> FromLibrary = Ok(TEXT("library_material"), R"({"asset_id": " lib-3 ", "apply": false})");
	EXPECT_EQ(JsonText(JobOf(FromLibrary)->Params), R"({"asset_id":"lib-3","objects":[]})");
	const TSharedPtr<FJsonObject> Capture = Ok(TEXT("capture_reference"), R"({"mode": "viewport"})");
	EXPECT_EQ(JsonText(JobOf(Capture)->Params), R"({"mode":"viewport"})");
	// The selection has to be set before the call below: that call passes no object_name, so the
	// selected actor is its only source for a target.
	SelectActors({Mug});
	Ok(TEXT("capture_reference"), R"({"mode": "SELECTED_MESH"})");
	DrainJobs();

	// The jobs run side by side: what each was handed is found by what sets it apart, not by
	// which job reached the recorder first.
	ASSERT_EQ(Seen().ImageMaterials.Num(), 2);
	// With exactly two entries, the one with a file path is the file job and 1 - FileIndex is the
	// other. The count asserted above is what makes both indexes valid.
	const int32 FileIndex = Seen().ImageMaterials[0].FilePath.IsEmpty() ? 1 : 0;
	const FTeskuImageMaterialInput& File = Seen().ImageMaterials[FileIndex];
	// With no material_name passed, the name is the file's base name: "Oak Planks.png" gives "Oak
	// Planks", the space kept.
	EXPECT_EQ(Utf8(File.MaterialName), "Oak Planks");
	EXPECT_EQ(Utf8(File.FilePath), Utf8(Wood));
	// The call turned displacement on without a scale, so this is the default, in metres.
	EXPECT_NEAR(File.DisplacementScaleM, 0.02, 1e-9);
	ASSERT_EQ(File.Targets.Actors.Num(), 1);
	EXPECT_EQ(File.Targets.Actors[0].Get(), Mug);
	const FTeskuImageMaterialInput& Id = Seen().ImageMaterials[1 - FileIndex];
	// No file and no name were given, so nothing is left to name the material after and the
	// general name is used. The tiling mode below is a default too.
	EXPECT_EQ(Utf8(Id.MaterialName), "Tesku Material");
	EXPECT_EQ(Utf8(Id.TilingMode), "non_tiled");
	EXPECT_TRUE(Id.Targets.Actors.IsEmpty() && !Id.Targets.Mesh.IsValid()) << "apply off: nothing to put it on";
	ASSERT_EQ(Seen().LibraryMaterials.Num(), 1);
	EXPECT_EQ(Utf8(Seen().LibraryMaterials[0].MaterialName), "Tesku Material") << "no cached name for the asset";
	// The fallback name must not count as one the caller chose, so the flag stays false even
	// though MaterialName is filled.
	EXPECT_FALSE(Seen().LibraryMaterials[0].bNameGiven);
	ASSERT_EQ(Seen().Captures.Num(), 2);
	const int32 ViewportIndex = Seen().Captures[0].Mode == TEXT("viewport") ? 0 : 1;
	EXPECT_EQ(Utf8(Seen().Captures[ViewportIndex].Mode), "viewport") << "as written";
	EXPECT_EQ(Utf8(Seen().Captures[1 - ViewportIndex].Label), "Mug");
	EXPECT_EQ(Seen().Captures[1 - ViewportIndex].Target.Actor.Get(), Mug);
}

// The same mesh is exported by actor name and then by asset path, and both must give one file of
// one size. The later steps cover a call with no target and a write that cannot succeed.
TEST_F(FMaterialCaptureCommandTest, ExportGlbWritesTheUploadIntoSavedExports)
{
	Place(NewMesh(TEXT("/Game/Props/SM_Mug"), UnwrappedBox()), TEXT("Mug"));
	const TSharedPtr<FJsonObject> First = Ok(TEXT("export_glb"), R"({"object_name": "Mug"})");
	// The file is named after the mesh asset, SM_Mug, and not after the actor's label, Mug.
	const FString Expected = FPaths::ConvertRelativePathToFull(FPaths::ProjectSavedDir() / TEXT("Tesku/exports/SM_Mug.glb"));
	const FString Written = FTeskuParams::Str(First, TEXT("file_path"), FString());
	EXPECT_EQ(Utf8(FPaths::ConvertRelativePathToFull(Written)), Utf8(Expected));
	EXPECT_EQ(FTeskuParams::Num(First, TEXT("bytes"), -1), (double)IFileManager::Get().FileSize(*Written));
	EXPECT_GT(FTeskuParams::Int(First, TEXT("triangles"), 0), 0);
	EXPECT_TRUE(First->HasField(TEXT("slots")) && First->HasField(TEXT("blank_slots")) && First->HasField(TEXT("notes")));

	// A second call replaces the file with the same upload.
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("stale"), *Written));
	const TSharedPtr<FJsonObject> Second = Ok(TEXT("export_glb"), R"({"asset_path": "/Game/Props/SM_Mug"})");
	// The two fallbacks differ on purpose of the comparison: if both replies lacked "bytes", -1
	// against -2 would still fail instead of matching.
	EXPECT_EQ(FTeskuParams::Num(Second, TEXT("bytes"), -1), FTeskuParams::Num(First, TEXT("bytes"), -2));
	EXPECT_EQ(IFileManager::Get().FileSize(*Written), (int64)FTeskuParams::Num(First, TEXT("bytes"), -2));

	// Nothing to export writes nothing.
	EXPECT_EQ(Failure(Run(TEXT("export_glb"))), "nothing_selected: Select a mesh object to retexture.");

	// A folder stands where the file goes: the write fails with the full path, and the folder stays.
	IFileManager::Get().Delete(*Written);
	std::filesystem::create_directories(std::filesystem::path(Utf8(Written)) / "keep");
	EXPECT_EQ(Failure(Run(TEXT("export_glb"), R"({"object_name": "Mug"})")), "write_failed: Could not write " + Utf8(Expected) + ".");
	EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(Utf8(Written)) / "keep"));
}

TEST_F(FMaterialCaptureCommandTest, ExportFileNamesStayInsideTheExportsFolder)
{
	struct FCase
	{
		const TCHAR* MeshName;
		const char* Expected;
	};
	// Slashes, backslashes, colons and spaces each become an underscore, while dots and letters
	// such as Ü are kept: "C:\Windows\evil" turns into "C__Windows_evil". A name with nothing
	// usable in it, blank, ".." or only slashes, becomes "mesh".
	const FCase Cases[] = {
		{TEXT("SM_Mug"), "SM_Mug.glb"},
		{TEXT(""), "mesh.glb"},
		{TEXT("   "), "mesh.glb"},
		{TEXT(".."), "mesh.glb"},
		{TEXT("../../Config/DefaultEngine"), ".._.._Config_DefaultEngine.glb"},
		{TEXT("C:\\Windows\\evil"), "C__Windows_evil.glb"},
		{TEXT("///"), "mesh.glb"},
		{TEXT("Stuhl Ü"), "Stuhl_Ü.glb"},
	};
	const FString Folder = TeskuTexture::ExportsFolder();
	for (const FCase& Case : Cases)
	{
		const FString Name = TeskuTexture::ExportFileName(Case.MeshName);
		EXPECT_EQ(Utf8(Name), Case.Expected) << Utf8(Case.MeshName);
		// Making the path absolute folds any ".." step, so a name that climbed out of the folder
		// would show a different parent here. Names that merely contain two dots, such as
		// ".._.._Config_DefaultEngine.glb", still resolve to the folder itself.
		EXPECT_EQ(FPaths::GetPath(FPaths::ConvertRelativePathToFull(Folder / Name)), FPaths::ConvertRelativePathToFull(Folder)) << Utf8(Case.MeshName);
	}

	// A mesh whose object name holds spaces and brackets is written under its safe name.
	Place(NewMesh(TEXT("/Game/Props/SM Mug (2)"), UnwrappedBox()), TEXT("Odd"));
	const TSharedPtr<FJsonObject> Odd = Ok(TEXT("export_glb"), R"({"object_name": "Odd"})");
	// Traced by character: the space becomes one underscore, "(" a second, the 2 stays, and ")"
	// becomes the last, which gives the double underscore before the 2.
	EXPECT_EQ(Utf8(FPaths::GetCleanFilename(FTeskuParams::Str(Odd, TEXT("file_path"), FString()))), "SM_Mug__2_.glb");
}
