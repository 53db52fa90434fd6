// Materials made from an image or a library asset: what they are put on, their folder and free
// name, one undo step, the image job over the fake studio (scaled uploads, displacement) and the
// library job over the fake library, and the prices and image sizes the panel shows.
#include "Commands/TeskuAccountState.h"
#include "Commands/TeskuParams.h"
#include "Components/StaticMeshComponent.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Engine/PointLight.h"
#include "Engine/StaticMesh.h"
#include "Engine/World.h"
#include "ImageUtils.h"
#include "Jobs/TeskuJobManager.h"
#include "Library/FakeLibrary.h"
#include "Materials/MaterialInstanceConstant.h"
#include "Misc/FileHelper.h"
#include "Misc/ScopeLock.h"
#include "RetextureJobFixture.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Settings/TeskuProjectSettings.h"
#include "TeskuJobDrain.h"
#include "TeskuTestHelpers.h"
#include "Texture/TeskuMaterialApply.h"
#include "Texture/TeskuMaterialJobs.h"
#include "Texture/TeskuMeshPbrCost.h"

namespace
{
	// Adds the inputs for material jobs to the retexture fixture: pictures on disk, scripted map
	// replies from the fake studio, and in-memory map sets for calls that skip the job. RunJob
	// sends a command through the registry and waits, so a test reads a finished job.
	class FMaterialJobTest : public FRetextureJobTest
	{
	protected:
		/** A PNG of that size in the project's Files folder; its path. */
		FString WritePng(const TCHAR* Name, int32 Width, int32 Height) const
		{
			// WriteFile is used here for the path it returns; the empty file it leaves is then
			// overwritten with the real PNG bytes.
			const FString Path = WriteFile(Name, 0);
			FFileHelper::SaveArrayToFile(SolidPng(Width, Height, FColor(120, 90, 60)), *Path);
			return Path;
		}

		/** The next image run succeeds with these maps (file-origin names), keys as the service gives them. */
		void ScriptImageMaps(const std::vector<std::string>& Keys)
		{
			// Builds the text by hand. For the keys albedo and height it becomes
			// "albedo":{"download_url":...},"height":{"download_url":...}, and the braces around
			// the whole are added when the run is scripted.
			std::string Maps;
			for (const std::string& Key : Keys)
			{
				const TArray<uint8> Bytes = SolidPng(4, 4, FColor(100, 100, 200));
				// The picture must be stored under the same name that the URL below is made from,
				// or the job would be sent to a file that is not there.
				Files.Put(Key + ".png", std::string(reinterpret_cast<const char*>(Bytes.GetData()), Bytes.Num()));
				Maps += (Maps.empty() ? "" : ",") + std::string("\"") + Key + "\":{\"download_url\":\"" + Files.Url(Key + ".png") + "\"}";
			}
			FFakeStudio::FRunScript Run;
			Run.MapsJson = "{" + Maps + "}";
			// The script covers one run, so a test that starts several image jobs has to call this
			// again before each of them.
			Studio.ScriptNextRun(Run);
		}

		TSharedPtr<FTeskuJob> RunJob(const TCHAR* Command, const std::string& Params)
		{
			// Ok expects the command to be accepted, so refusals that come before a job do not
			// belong here. Failures inside the job do: the wait only needs the job to end, and the
			// caller reads its status and error.
			const TSharedPtr<FTeskuJob> Job = JobOf(Ok(Command, Params));
			EXPECT_TRUE(Job.IsValid());
			// These are EXPECTs because gtest's ASSERT macros return without a value and cannot be
			// used in a function that returns one.
			if (Job.IsValid()) { EXPECT_TRUE(WaitForJob(Job->Id)); }
			return Job;
		}

		static TeskuTexture::FMapBytes Maps(std::initializer_list<const TCHAR*> Keys)
		{
			TeskuTexture::FMapBytes Set;
			for (const TCHAR* Key : Keys) { Set.Add(Key, SolidPng(4, 4, FColor(10, 200, 30))); }
			return Set;
		}
	};
}

// ResolveMaterialTargets is called directly, with no job, and each result is flattened to one
// string: the error's code and message, or the target names joined with commas. An empty string
// therefore means success with no targets.
TEST_F(FMaterialJobTest, TargetsComeFromTheNamesThePathOrTheSelection)
{
	AStaticMeshActor* Mug = PlaceBox(TEXT("/Game/Props/SM_Mug"), TEXT("Mug"));
	APointLight* Lamp = GEditor->GetEditorWorldContext().World()->SpawnActor<APointLight>(FVector::ZeroVector, FRotator::ZeroRotator);
	Lamp->SetActorLabel(TEXT("Lamp"));
	const auto Outcome = [](const TValueOrError<FTeskuMaterialTargets, FTeskuError>& Resolved)
	{
		if (Resolved.HasError()) { return Utf8(Resolved.GetError().Code + TEXT(": ") + Resolved.GetError().Message); }
		return Utf8(FString::Join(Resolved.GetValue().Names, TEXT(",")));
	};
	struct FCase
	{
		const char* Name;
		// Unset and empty mean different things. Unset falls through to the path or the selection,
		// while an empty list is an explicit choice of no actors.
		TOptional<TArray<FString>> Names;
		const TCHAR* Path;
		bool bApply;
		std::string Expected;
	};
	// The selection stays in place for the whole table. The rows that expect an empty string thus
	// also show that Mug, though selected, is not picked up when apply is off or the list is
	// empty.
	SelectActors({Lamp, Mug});
	// When a path and names are both given, both are used: the mesh asset is listed by its own
	// name, SM_Mug, and the actor after it by its label, Mug.
	const FCase Cases[] = {
		{"apply off looks at nothing", TArray<FString>{TEXT("Ghost")}, TEXT("/Game/Nowhere"), false, ""},
		{"an empty list is no one, not the selection", TArray<FString>{}, TEXT(""), true, ""},
		{"the selection, meshless actors skipped", {}, TEXT(""), true, "Mug"},
		{"missing names win over meshless ones", TArray<FString>{TEXT("Lamp"), TEXT("Ghost")}, TEXT(""), true, "not_found: No object named 'Ghost'."},
		{"a meshless actor", TArray<FString>{TEXT("Lamp")}, TEXT(""), true,
			"not_a_mesh: 'Lamp' has no Static Mesh to put a material on. Name Static Mesh actors, or pass apply=false to only make the material."},
		{"the mesh first, then the actors", TArray<FString>{TEXT("Mug")}, TEXT("/Game/Props/SM_Mug.SM_Mug"), true, "SM_Mug,Mug"},
		{"a path that loads nothing", {}, TEXT("/Game/Props/SM_None"), true, "not_found: No Static Mesh at /Game/Props/SM_None."},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Outcome(TeskuTexture::ResolveMaterialTargets(Case.Names, Case.Path, FString(), Case.bApply)), Case.Expected) << Case.Name;
	}
}

// Covers the folder and the name together, since the name choice depends on which asset a folder
// was made for. The id passed when the material is made is what lets a later choice recognise the
// folder as its own.
TEST_F(FMaterialJobTest, MaterialsGoInTheirFolderUnderTheContentRootAndKeepTheirAssetsName)
{
	UTeskuProjectSettings& Settings = *GetMutableDefault<UTeskuProjectSettings>();
	// GetMutableDefault hands out the one settings object shared by the whole process, so the old
	// root is kept for putting back. The checks in the loop are EXPECTs, which do not leave the
	// test early and skip that step.
	const FString Root = Settings.ContentRoot;
	// A trailing slash must not give a doubled one, and "/" alone is no usable root, so it falls
	// back to /Game/Tesku. The space in "Glazed Test" becomes an underscore in the folder name.
	const TPair<const TCHAR*, const char*> Roots[] = {{TEXT("/Game/Tesku"), "/Game/Tesku/Materials/Glazed_Test"},
		{TEXT("/Game/Art/"), "/Game/Art/Materials/Glazed_Test"}, {TEXT("/"), "/Game/Tesku/Materials/Glazed_Test"}};
	for (const auto& Case : Roots)
	{
		Settings.ContentRoot = Case.Key;
		EXPECT_EQ(Utf8(TeskuTexture::MaterialFolder(TEXT("Glazed Test"))), Case.Value) << Utf8(Case.Key);
	}
	Settings.ContentRoot = Root;

	EXPECT_EQ(Utf8(TeskuTexture::ChooseMaterialName(TEXT("Image Material"), TEXT("lib-1"))), "Image Material") << "no folder yet";
	// This call creates the folder that the checks after it depend on. Before it, any id gets the
	// plain name, because there is nothing to clash with.
	const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Made =
		TeskuTexture::MakeMaterialAndApply(Maps({TEXT("albedo")}), TEXT("Image Material"), FTeskuMaterialTargets(), 2.0f, TEXT("lib-1"));
	ASSERT_TRUE(Made.HasValue()) << Utf8(Made.GetError().Message);
	EXPECT_EQ(Utf8(Made.GetValue()->GetStringField(TEXT("material_path"))), "/Game/Tesku/Materials/Image_Material/MI_Image_Material.MI_Image_Material");
	// The id was stored as "lib-1" and is asked for as "LIB-1", so the comparison ignores case. A
	// different id, lib-2 below, gets the name with a number after it, which keeps the first
	// asset's material from being overwritten.
	EXPECT_EQ(Utf8(TeskuTexture::ChooseMaterialName(TEXT("Image Material"), TEXT("LIB-1"))), "Image Material") << "its own folder again";
	EXPECT_EQ(Utf8(TeskuTexture::ChooseMaterialName(TEXT("Image Material"), TEXT("lib-2"))), "Image Material 2");
	EXPECT_EQ(Utf8(TeskuTexture::ChooseMaterialName(TEXT("Image Material"), FString())), "Image Material") << "no id, no look";
}

// Two actors share one mesh, which separates the two ways of applying. An actor target changes the
// component's overrides only, while a mesh target changes a slot of the asset itself.
TEST_F(FMaterialJobTest, AMaterialGoesOnActorsAsOverridesAndOnOneSlotOfAMeshInOneUndoStep)
{
	UStaticMesh* Box = NewMesh(TEXT("/Game/Props/SM_Box"), UnwrappedBox(), {TEXT("Body"), TEXT("Lid")});
	AStaticMeshActor* A = Place(Box, TEXT("A"));
	AStaticMeshActor* B = Place(Box, TEXT("B"));
	UMaterialInterface* Before = Box->GetMaterial(1);
	TValueOrError<FTeskuMaterialTargets, FTeskuError> ToActor = TeskuTexture::ResolveMaterialTargets(TArray<FString>{TEXT("A")}, FString(), FString(), true);
	ASSERT_TRUE(ToActor.HasValue());
	// Counted after the mesh and actors are set up, so that the single step expected below belongs
	// to making and applying the material alone.
	const int32 Steps = UndoSteps();
	const auto OnActor = TeskuTexture::MakeMaterialAndApply(Maps({TEXT("albedo"), TEXT("normal")}), TEXT("Oak"), ToActor.GetValue(), -1.0f, TEXT("lib-3"));
	ASSERT_TRUE(OnActor.HasValue()) << Utf8(OnActor.GetError().Message);
	EXPECT_EQ(UndoSteps(), Steps + 1);
	EXPECT_EQ(Utf8(LastUndoTitle()), "Tesku: Material Oak");
	UMaterialInterface* Oak = A->GetStaticMeshComponent()->GetMaterial(0);
	EXPECT_EQ(Utf8(Oak->GetName()), "MI_Oak");
	EXPECT_EQ(A->GetStaticMeshComponent()->GetMaterial(1), Oak) << "every slot of the component";
	EXPECT_EQ(B->GetStaticMeshComponent()->GetMaterial(1), Before) << "the asset and its other users keep theirs";
	EXPECT_EQ(JsonText(OnActor.GetValue()->TryGetField(TEXT("objects"))), R"(["A"])");
	EXPECT_FALSE(OnActor.GetValue()->GetBoolField(TEXT("displaced")));
	GEditor->UndoTransaction();
	// With its override gone, the component shows the mesh's own material again, so it is compared
	// with the asset's slot.
	EXPECT_EQ(A->GetStaticMeshComponent()->GetMaterial(0), Box->GetMaterial(0)) << "one undo takes it back";

	struct FCase
	{
		const TCHAR* Slot;
		bool bLidChanges;
	};
	// Slot names are matched without regard to case: "lid" finds Lid. "Handle" matches no slot,
	// and that is not an error; the material is still made and the mesh is left as it was.
	for (const FCase& Case : {FCase{TEXT("lid"), true}, FCase{TEXT("Handle"), false}})
	{
		TValueOrError<FTeskuMaterialTargets, FTeskuError> ToMesh = TeskuTexture::ResolveMaterialTargets({}, TEXT("/Game/Props/SM_Box.SM_Box"), Case.Slot, true);
		ASSERT_TRUE(ToMesh.HasValue());
		// Read again in each round, because the first round has already put a new material in the
		// Lid slot and the second must compare against that one.
		UMaterialInterface* Body = Box->GetMaterial(0);
		UMaterialInterface* Lid = Box->GetMaterial(1);
		const auto OnMesh = TeskuTexture::MakeMaterialAndApply(Maps({TEXT("albedo")}), TEXT("Lid Paint"), ToMesh.GetValue(), -1.0f, FString());
		ASSERT_TRUE(OnMesh.HasValue());
		EXPECT_EQ(JsonText(OnMesh.GetValue()->TryGetField(TEXT("objects"))), R"(["SM_Box"])") << "listed whether a slot matched or not";
		EXPECT_EQ(Box->GetMaterial(0), Body);
		EXPECT_EQ(Box->GetMaterial(1) != Lid, Case.bLidChanges) << Utf8(Case.Slot);
	}
}

// BuildMaterialFromMaps is called directly with three sets of maps: plain keys, keys for two
// slots, and none at all.
TEST_F(FMaterialJobTest, OneMaterialComesFromTheDefaultSlotElseTheFirst)
{
	const auto Build = [](const TeskuTexture::FMapBytes& Set) { return TeskuTexture::BuildMaterialFromMaps(Set, TEXT("/Game/Tesku/Materials/M"), TEXT("M"), -1.0f); };
	const auto Plain = Build(Maps({TEXT("albedo"), TEXT("roughness")}));
	ASSERT_TRUE(Plain.HasValue()) << Utf8(Plain.GetError().Message);
	EXPECT_EQ(Plain.GetValue().SlotMaterials.Num(), 1);
	// Keys with no slot in front of them are filed under the name "default", which is where the
	// caller has to look for the material.
	EXPECT_TRUE(Plain.GetValue().SlotMaterials.Contains(FName(TEXT("default"))));
	// The part before the slash names the slot. Maps for two slots go in and one material comes
	// out, so a set like this does not yield a material for each slot.
	const auto Slots = Build(Maps({TEXT("ps_01/albedo"), TEXT("ps_02/albedo")}));
	ASSERT_TRUE(Slots.HasValue());
	EXPECT_EQ(Slots.GetValue().SlotMaterials.Num(), 1) << "one material from one slot's maps";
	EXPECT_EQ(Utf8(Build({}).GetError().Code), "no_maps");
}

// Each picture goes through the whole job, and its size is read from the bytes the fake studio
// stored, not from what the job reports. The second half starts from an asset id, where there is
// no file to send.
TEST_F(FMaterialJobTest, ALargeImageIsSentScaledAndAnAssetIdUploadsNothing)
{
	struct FCase
	{
		const TCHAR* File;
		FIntPoint Size;
		FIntPoint Sent;
		bool bResized;
	};
	// The longer side is brought down to 2048 and the other follows in proportion: 3000 x 1500
	// becomes 2048 x 1024. For the 1 x 8192 pole a quarter of one pixel would be nothing, so the
	// width is held at 1. A picture exactly at 2048 is sent as it is.
	const FCase Cases[] = {
		{TEXT("Wide Oak.png"), FIntPoint(3000, 1500), FIntPoint(2048, 1024), true},
		{TEXT("Square.png"), FIntPoint(2048, 2048), FIntPoint(2048, 2048), false},
		{TEXT("Pole.png"), FIntPoint(1, 8192), FIntPoint(1, 2048), true},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Utf8(Case.File));
		const FString Path = WritePng(Case.File, Case.Size.X, Case.Size.Y);
		ScriptImageMaps({"albedo"});
		// Each round expects exactly one upload, so the requests of the round before have to be
		// dropped first.
		Service.ClearRequests();
		const TSharedPtr<FTeskuJob> Job = RunJob(TEXT("image_material"), "{\"filepath\": \"" + Utf8(Path) + "\", \"apply\": false}");
		ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
		const std::vector<TSharedPtr<FJsonObject>> Uploads = Bodies("POST", "/mcp/v2/uploads");
		ASSERT_EQ(Uploads.size(), 1u);
		const std::string Sent = Utf8(Uploads[0]->GetStringField(TEXT("filename")));
		// The result names the asset that the upload became, and the studio keeps the bytes under
		// that id. That ties the reported source to what was really sent.
		const std::string AssetId = Utf8(FTeskuParams::Str(Job->GetResult(), TEXT("source_asset_id"), FString()));
		EXPECT_EQ(PngSize(Studio.StoredBytes(AssetId)), Case.Sent);
		const std::string Resized = JsonText(Job->GetResult()->TryGetField(TEXT("resized")));
		if (Case.bResized)
		{
			// For the first picture this reads {"from":[3000,1500],"to":[2048,1024]}; an image
			// sent unchanged has null there instead.
			EXPECT_EQ(Resized, "{\"from\":[" + std::to_string(Case.Size.X) + "," + std::to_string(Case.Size.Y) + "],\"to\":[" + std::to_string(Case.Sent.X) + ","
				+ std::to_string(Case.Sent.Y) + "]}");
			EXPECT_TRUE(Logged(*Job, ETeskuJobLogLevel::Warning, "so a " + std::to_string(Case.Sent.X) + " x " + std::to_string(Case.Sent.Y) + " px copy was sent."));
			// The scaled copy is written as PNG, so its name must end that way. An unscaled file
			// goes out under its own name.
			EXPECT_EQ(Sent.substr(Sent.size() - 4), ".png");
		}
		else
		{
			EXPECT_EQ(Resized, "null");
			EXPECT_EQ(Sent, Utf8(Case.File));
		}
		EXPECT_EQ(Utf8(Job->GetMessage()), "Material '" + Utf8(FTeskuParams::Str(Job->GetResult(), TEXT("material"), FString())) + "' ready.");
	}

	// Each run above ends with a credits refresh; one still running would refuse the next one.
	ASSERT_TRUE(UE::Testing::PumpUntil([]() { return AllTeskuJobsFinalized(); }, 60.0));
	ScriptImageMaps({"albedo"});
	Service.ClearRequests();
	const TSharedPtr<FTeskuJob> ById = RunJob(TEXT("image_material"), R"({"image_asset_id": "img-7", "apply": false})");
	ASSERT_EQ(ById->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(ById->GetError().Message);
	EXPECT_EQ(Count("POST", "/uploads"), 0);
	EXPECT_EQ(Utf8(FTeskuParams::Str(ById->GetResult(), TEXT("source_asset_id"), FString())), "img-7");
	// The refresh follows the job's end, so the request may not have been made yet when RunJob
	// returns; hence the wait instead of a direct count.
	ASSERT_TRUE(UE::Testing::PumpUntil([this]() { return Count("GET", "/credits") > 0; }, 30.0)) << "the credits are refreshed";
}

// Every file here has an accepted extension, so the command starts a job and the refusal comes
// from inside it, when the bytes are looked at and before the upload.
TEST_F(FMaterialJobTest, BytesThatAreNoPictureAreNeverUploaded)
{
	TArray<uint8> Png;
	FFileHelper::LoadFileToArray(Png, *WritePng(TEXT("Real.png"), 16, 16));
	// Half a PNG still begins with a proper signature and header. A check of the first bytes alone
	// would accept it, so the picture has to be decoded to be turned down.
	TArray<uint8> Cut = Png;
	Cut.SetNum(Png.Num() / 2);
	// The bytes start with the GIF signature and are saved as .webp and .jpg, which shows that the
	// content decides and not the name.
	const TArray<uint8> Gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ';'};
	TArray<uint8> Text;
	for (const char Byte : std::string("not a picture at all, only words that fill more than sixteen bytes")) { Text.Add((uint8)Byte); }
	const struct
	{
		const TCHAR* File;
		const TArray<uint8>* Bytes;
	} Cases[] = {{TEXT("Words.png"), &Text}, {TEXT("Half.png"), &Cut}, {TEXT("Animated.webp"), &Gif}, {TEXT("Renamed.jpg"), &Gif}};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Utf8(Case.File));
		// The scratch picture is written only to learn the folder; the bytes of the case are saved
		// beside it under the case's own name.
		const FString Path = FPaths::Combine(FPaths::GetPath(WritePng(TEXT("Scratch.png"), 2, 2)), Case.File);
		ASSERT_TRUE(FFileHelper::SaveArrayToFile(*Case.Bytes, *Path));
		// A good run is scripted although none should happen. If the bytes did get through, the
		// job would have a reply to work with and the expected failure would not appear.
		ScriptImageMaps({"albedo"});
		Service.ClearRequests();
		const TSharedPtr<FTeskuJob> Job = RunJob(TEXT("image_material"), "{\"filepath\": \"" + Utf8(Path) + "\", \"apply\": false}");
		EXPECT_EQ(Job->GetStatus(), ETeskuJobStatus::Failed);
		EXPECT_EQ(Utf8(Job->GetError().Code), "invalid_params");
		EXPECT_NE(Utf8(Job->GetError().Message).find("is not a PNG, JPEG or WebP image that can be read"), std::string::npos) << Utf8(Job->GetError().Message);
		EXPECT_EQ(Count("POST", "/uploads"), 0) << "nothing left for the service";
	}
}

// Three of the four combinations of asking for displacement and getting a height map back. They
// are checked in the job's result, on the material asset and in the job's log, because the three
// must agree.
TEST_F(FMaterialJobTest, DisplacementWiresTheHeightMapOnlyWhenAskedAndReturned)
{
	struct FCase
	{
		const char* Name;
		bool bAsked;
		bool bHeight;
		bool bDisplaced;
	};
	const FCase Cases[] = {
		{"asked, returned", true, true, true},
		{"asked, not returned", true, false, false},
		{"not asked, returned", false, true, false},
	};
	// Gives the materials the names "Stone 0" to "Stone 2", so that each case loads its own asset
	// and not one left by the case before.
	int32 Index = 0;
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		ScriptImageMaps(Case.bHeight ? std::vector<std::string>{"albedo", "height"} : std::vector<std::string>{"albedo"});
		// The scale is sent in every case, even with displacement off. The result carries
		// displacement_scale only when displacement was asked for, whether or not a height map
		// came back.
		const std::string Params = std::string("{\"image_asset_id\": \"img-1\", \"apply\": false, \"material_name\": \"Stone ") + std::to_string(Index++)
			+ "\", \"displacement\": " + (Case.bAsked ? "true" : "false") + ", \"displacement_scale\": 0.05}";
		const TSharedPtr<FTeskuJob> Job = RunJob(TEXT("image_material"), Params);
		ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
		// The fallback is the opposite of the expected value, so a result without the field fails
		// in every case.
		EXPECT_EQ(FTeskuParams::Bool(Job->GetResult(), TEXT("displaced"), !Case.bDisplaced), Case.bDisplaced);
		EXPECT_EQ(Job->GetResult()->HasField(TEXT("displacement_scale")), Case.bAsked);
		const UMaterialInstanceConstant* Material =
			LoadObject<UMaterialInstanceConstant>(nullptr, *FTeskuParams::Str(Job->GetResult(), TEXT("material_path"), FString()));
		ASSERT_NE(Material, nullptr);
		const FString Parent = Material->Parent ? Material->Parent->GetName() : FString();
		// Displacement shows in the parent that the instance is built on: its name contains
		// "Displaced" only when a height map was both wanted and delivered. A missing parent gives
		// an empty name and counts as not displaced.
		EXPECT_EQ(Parent.Contains(TEXT("Displaced")), Case.bDisplaced) << Utf8(Parent);
		EXPECT_EQ(Logged(*Job, ETeskuJobLogLevel::Warning, "Tesku returned no displacement map for this image."), Case.bAsked && !Case.bHeight);
	}
}

// One asset has a texture file and the other only a model, so the same command is seen to succeed
// and to end in no_maps. An id that was never added gives the third outcome.
TEST_F(FMaterialJobTest, ALibraryAssetsMapsBecomeItsMaterial)
{
	FFakeLibrary Library(Service);
	const TArray<uint8> Bytes = SolidPng(4, 4, FColor(180, 60, 60));
	Files.Put("lib-albedo.png", std::string(reinterpret_cast<const char*>(Bytes.GetData()), Bytes.Num()));
	FFakeLibraryAsset Glaze;
	Glaze.Id = "lib-3";
	Glaze.Name = "Red Glaze";
	// The last value, albedo, is the map's kind. It comes back as the only entry in the result's
	// list of maps.
	Glaze.Files = {{"texture", Files.Url("lib-albedo.png"), "albedo"}};
	Library.AddAsset(Glaze);
	FFakeLibraryAsset Model;
	Model.Id = "lib-4";
	// No bytes are stored for this model file, yet the job ends with no_maps and not with a
	// download error: the lack of textures is settled from the asset's file list.
	Model.Files = {{"usdz", Files.Url("model.usdz"), ""}};
	Library.AddAsset(Model);
	PlaceBox(TEXT("/Game/Props/SM_Mug"), TEXT("Mug"));

	// The name passed in wins over the library's own name for the asset, Red Glaze, in both the
	// folder and the material instance.
	const TSharedPtr<FTeskuJob> Named = RunJob(TEXT("library_material"), R"({"asset_id": "lib-3", "material_name": "Glazed Test", "object_names": ["Mug"]})");
	ASSERT_EQ(Named->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Named->GetError().Message);
	EXPECT_EQ(Utf8(FTeskuParams::Str(Named->GetResult(), TEXT("material_path"), FString())), "/Game/Tesku/Materials/Glazed_Test/MI_Glazed_Test.MI_Glazed_Test");
	EXPECT_EQ(Utf8(Named->GetMessage()), "Material 'MI_Glazed_Test' ready on 1 object(s).");
	EXPECT_EQ(JsonText(Named->GetResult()->TryGetField(TEXT("maps"))), R"(["albedo"])");
	EXPECT_EQ(Count("GET", "/credits"), 0) << "a library material is free";

	// The command accepts an id it cannot know to be wrong; the library is asked only inside the
	// job, so not_found is read from the job's error.
	const TSharedPtr<FTeskuJob> Unknown = RunJob(TEXT("library_material"), R"({"asset_id": "lib-9", "apply": false})");
	EXPECT_EQ(Utf8(Unknown->GetError().Code), "not_found");
	const TSharedPtr<FTeskuJob> NoMaps = RunJob(TEXT("library_material"), R"({"asset_id": "lib-4", "apply": false})");
	EXPECT_EQ(Utf8(NoMaps->GetError().Code + TEXT(": ") + NoMaps->GetError().Message), "no_maps: This asset has no texture maps. Pick a PBR material.");
}

// Prices are read from the shared account state, so each block installs its own price list and
// calls the cost functions with no service involved.
TEST(FTexturePriceTest, ImageMaterialsCostTheirRunAndExtrasAndNoEstimateOverflows)
{
	// Installs a price list for the length of a scope. The destructor clears the prices and does
	// not bring back earlier ones, so these objects must not be nested.
	struct FPrices
	{
		FPrices(const TCHAR* Json)
		{
			TSharedPtr<FJsonObject> Prices;
			if (Json) { FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Json), Prices); }
			// The JSON is parsed before the lock is taken, which is then held only while the
			// pointer is swapped.
			FScopeLock Guard(&FTeskuAccountState::Get().Lock);
			FTeskuAccountState::Get().Pricing = Prices;
		}
		~FPrices()
		{
			FScopeLock Guard(&FTeskuAccountState::Get().Lock);
			FTeskuAccountState::Get().Pricing.Reset();
		}
	};
	{
		const FPrices Prices(TEXT(R"({"execution_costs": {"image_to_pbr": 30, "mesh_to_pbr": 3e9},
			"image_pbr_extras": {"normal_1k": 5, "normal_2k": 10, "tiling": 10, "displacement": 10}})"));
		// Cost is the run plus the normal map for the size plus the extras. At 512 x 512 that is
		// 30 + 5 = 35, and 1024 x 1024 still counts as 1k. 2048 x 1024 takes the 2k price, 30 + 10
		// = 40. With tiling and displacement at 2048 x 2048 it is 30 + 10 + 10 + 10 = 60. An
		// unknown size, 0 pixels, is priced as 1k, and already_tiled adds nothing.
		const struct { const TCHAR* Tiling; bool bDisplacement; int64 Pixels; int32 Credits; } Images[] = {
			{TEXT("non_tiled"), false, 512 * 512, 35}, {TEXT("non_tiled"), false, 0, 35}, {TEXT("non_tiled"), false, 1024 * 1024, 35},
			{TEXT("non_tiled"), false, 2048 * 1024, 40}, {TEXT("already_tiled"), false, 512 * 512, 35}, {TEXT("MAKE_TILEABLE"), false, 512 * 512, 45},
			{TEXT("non_tiled"), true, 512 * 512, 45}, {TEXT("make_tileable"), true, 2048 * 2048, 60},
		};
		for (const auto& Case : Images) { EXPECT_EQ(TeskuTexture::ImageMaterialCost(Case.Tiling, Case.bDisplacement, Case.Pixels), Case.Credits) << Case.Pixels; }
		// The listed 3e9 is by itself more than a signed 32-bit number can hold, 2147483647, so
		// the estimate stops at that maximum instead of wrapping to a negative price.
		EXPECT_EQ(TeskuTexture::MeshPbrCost(MAX_int32, true), MAX_int32) << "kept inside 32 bits";
	}
	{
		const FPrices Prices(TEXT(R"({"execution_costs": {"image_to_pbr": 30}})"));
		// A price list without the extras section adds nothing for them, so only the run's 30 is
		// left even with every option on.
		EXPECT_EQ(TeskuTexture::ImageMaterialCost(TEXT("make_tileable"), true, 4096 * 4096), 30) << "no extras listed";
	}
	// Both blocks have ended and cleared their prices by now, so this line has to stay after them.
	// -1 means the cost is not known, which keeps it apart from a price of zero.
	EXPECT_EQ(TeskuTexture::ImageMaterialCost(TEXT("non_tiled"), false, 0), -1) << "no prices";
}

// ReadImageSize fills the two numbers and returns whether the file could be read as a picture.
// They may be relied on only after it returns true; the second call has a .png name but no picture
// inside.
TEST_F(FMaterialJobTest, AnImagesSizeIsReadFromItsFile)
{
	int32 Width = 0;
	int32 Height = 0;
	EXPECT_TRUE(TeskuTexture::ReadImageSize(WritePng(TEXT("wide.png"), 3000, 1500), Width, Height));
	EXPECT_EQ(FIntPoint(Width, Height), FIntPoint(3000, 1500));
	EXPECT_FALSE(TeskuTexture::ReadImageSize(WriteFile(TEXT("notes.png"), 64), Width, Height));
}
