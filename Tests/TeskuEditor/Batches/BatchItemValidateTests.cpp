// The item checks of batch submissions: what a scene or retexture item is refused for, and what
// an accepted item's spec holds (rows, labels, copied crops and references, conditions, options).
#include "Batches/BatchTest.h"

#include "HAL/FileManager.h"
#include "Misc/Paths.h"
#include "Misc/SecureHash.h"
#include "String/BytesToHex.h"

namespace
{
	// This fixture calls Validate directly on hand-built batch and item objects, so no batch
	// engine takes part and the answer can be read at once. Each test gets its own fixture object,
	// and with it an Operations that has seen no earlier item.
	class FBatchItemValidateTest : public FBatchTest
	{
	protected:
		using FAnswer = TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure>;

		// SpecJson goes into the item text unquoted, so it must be a whole JSON object. The other
		// arguments are put between quotes as they are and must need no escaping. The defaults
		// describe a scene item that runs from image to pbr.
		FAnswer Check(const std::string& SpecJson, const char* Stage = "image", const char* StopAt = "pbr", const char* Key = "chair",
			const char* Pipeline = "scene_asset")
		{
			const TSharedPtr<FJsonObject> Item = Json("{\"id\": \"b7-0002\", \"key\": \"" + std::string(Key) + "\", \"pipeline\": \"" + Pipeline +
				"\", \"stage\": \"" + Stage + "\", \"stop_at\": \"" + StopAt + "\", \"spec\": " + SpecJson + "}");
			// The order spells the id B7-0002 while the item says b7-0002, so the item's place is
			// found only by a comparison that ignores case. Its place is the second, which counts
			// as row 1 from zero.
			return Operations.Validate(Json(R"({"id": "b7", "order": ["b7-0001", "B7-0002", "b7-0003"]})"), Item);
		}

		// A refusal is recorded with EXPECT because a fatal assertion cannot be used in a function
		// that returns a value. The empty object returned then lets the caller go on without a
		// null pointer.
		TSharedPtr<FJsonObject> Accepted(const std::string& SpecJson, const char* Stage = "image", const char* StopAt = "pbr", const char* Key = "chair")
		{
			FAnswer Answer = Check(SpecJson, Stage, StopAt, Key);
			EXPECT_TRUE(Answer.HasValue()) << SpecJson << " -> " << (Answer.HasError() ? Utf8(Answer.GetError().Message) : std::string());
			return Answer.HasValue() ? Answer.GetValue() : MakeShared<FJsonObject>();
		}

		std::string Crop(const char* Name = "crop.png") { return WriteCrop(Name, 24, 12); }
		// Copies for batch b7 are expected below this folder. That holds only while FilesFolder()
		// names the same root as the path given to Operations.
		FString Folder() const { return FilesFolder() + TEXT("/b7"); }

		FTeskuEditorBatchOperations Operations{Project.Path() + TEXT("/Saved/Tesku/batches/files")};
	};
}

TEST_F(FBatchItemValidateTest, EachRefusalNamesTheItemAndItsReason)
{
	const std::string Png = Crop();
	const std::string Gif = WriteFile("crop.gif", "GIF89a....");
	const std::string Missing = Utf8(Project.Path() + TEXT("/Files/none.png"));
	const struct
	{
		// A std::string, because some rows splice in paths known only at run time. In the first
		// row " a  " has four characters as typed but one after trimming, so the minimum of three
		// is applied to the cleaned prompt.
		std::string Spec;
		const char* Stage;
		const char* StopAt;
		const char* Code;
		// Null where only the code and the item prefix are compared, as in the missing reference
		// row.
		const char* Reason;
	} Cases[] = {
		{R"({"prompt": " a  "})", "image", "pbr", "invalid_prompt", "Enter a prompt of at least 3 characters."},
		{R"({"prompt": "a chair", "image_mode": "round"})", "image", "pbr", "invalid_batch", "image_mode must be one of ['object', 'scene', 'blank']."},
		{R"({"prompt": "a chair", "image_mode": "Scene"})", "image", "pbr", "invalid_batch",
			"a scene-mode image cannot feed a mesh; use stop_at 'image', or image_mode 'object'."},
		{"{\"prompt\": \"a chair\", \"references\": [\"" + Missing + "\"]}", "image", "pbr", "file_not_found", nullptr},
		{"{\"prompt\": \"a chair\", \"crop_path\": \"" + Gif + "\"}", "image", "pbr", "unsupported_format", nullptr},
		{"{\"prompt\": \"a chair\", \"crop_path\": \"" + Png + "\", \"framing\": \"round\"}", "image", "pbr", "invalid_batch",
			"framing must be one of ['as_is', 'square']."},
		{"{\"prompt\": \"a chair\", \"crop_path\": \"" + Png + "\", \"framing\": \"square\", \"margin\": 0.51}", "image", "pbr", "invalid_margin",
			"margin must be from 0 to 0.5."},
		{R"({"image_asset_id": "img-1"})", "mesh", "pbr", "invalid_batch", "start_at mesh needs generation_node_id (an approved reference)."},
		{R"({})", "pbr", "pbr", "invalid_batch", "start_at pbr needs mesh_node_id (a finished mesh)."},
		{R"({"prompt": "a chair", "condition": "maybe"})", "image", "pbr", "invalid_batch",
			"condition must be 'none' or 'generated_image'; give a chosen image as condition_image_asset_id."},
		{R"({"mesh_node_id": "m", "mesh_asset_id": "a", "condition": "generated_image"})", "pbr", "pbr", "invalid_batch",
			"condition 'generated_image' needs the item's own image stage; start at pbr with condition_image_asset_id instead."},
		{R"({"prompt": "a chair", "condition": "generated_image", "condition_image_asset_id": "c1"})", "image", "pbr", "invalid_batch",
			"give condition or condition_image_asset_id, not both."},
		{R"({"prompt": "a chair", "condition": "generated_image"})", "image", "mesh", "invalid_batch", "a PBR condition needs the item to reach pbr."},
		{R"({"prompt": "a chair", "mesh": {"model": "nope"}})", "image", "pbr", "unsupported_option", "Model 'nope' is not offered; using Hunyuan 3D 3.1 Pro."},
		{R"({"prompt": "a chair", "mesh": {"model": "hunyuan_3d_3_1", "texture": "4k"}})", "image", "pbr", "unsupported_option", nullptr},
	};
	for (const auto& Case : Cases)
	{
		FAnswer Answer = Check(Case.Spec, Case.Stage, Case.StopAt);
		ASSERT_TRUE(Answer.HasError()) << Case.Spec;
		const FTeskuBatchFailure& Failure = Answer.GetError();
		EXPECT_EQ(Failure.Kind, ETeskuBatchFailureKind::Permanent) << Case.Spec;
		EXPECT_EQ(Utf8(Failure.Code), Case.Code) << Case.Spec;
		// The prefix names the item by its key, chair, and not by its id, b7-0002.
		EXPECT_TRUE(Failure.Message.StartsWith(TEXT("Item 'chair': "))) << Utf8(Failure.Message);
		// The reason is looked for inside the message, since the item prefix comes before it. The
		// null test has to come first, because find cannot take a null pointer.
		if (Case.Reason) { EXPECT_TRUE(Utf8(Failure.Message).find(Case.Reason) != std::string::npos) << Utf8(Failure.Message); }
	}
	// An empty object name and one the level does not hold are both missing objects.
	for (const char* Name : {"", "Ghost"})
	{
		FAnswer Answer = Check("{\"object_name\": \"" + std::string(Name) + "\", \"prompt\": \"oak\"}", "prepare", "apply", "crate", "retexture");
		ASSERT_TRUE(Answer.HasError());
		EXPECT_EQ(Utf8(Answer.GetError().Code), "not_found");
		EXPECT_EQ(Utf8(Answer.GetError().Message), "Item 'crate': there is no object named '" + std::string(Name) + "' in this level.");
	}
}

TEST_F(FBatchItemValidateTest, FiveReferencesAreRefusedBeforeAnyIsCopiedAndFourAreNumbered)
{
	std::string Paths;
	for (int32 Index = 0; Index < 5; ++Index)
	{
		// Builds the inside of a JSON array: each path is quoted, and a comma goes before every
		// one but the first. The sources are named ref0 to ref4, one less than the labels expected
		// below.
		Paths += (Index ? ", \"" : "\"") + Crop(("ref" + std::to_string(Index) + ".PNG").c_str()) + "\"";
	}
	FAnswer Five = Check("{\"prompt\": \"a chair\", \"references\": [" + Paths + "]}");
	ASSERT_TRUE(Five.HasError());
	EXPECT_EQ(Utf8(Five.GetError().Message), "Item 'chair': references takes at most 4 image paths.");
	TArray<FString> Copies;
	// Asks for files and not for folders. The count is zero whether the batch's folder is empty or
	// was never made.
	IFileManager::Get().FindFiles(Copies, *(Folder() + TEXT("/*")), true, false);
	EXPECT_EQ(Copies.Num(), 0);

	// Cutting at the last separator drops the fifth path and leaves four quoted ones, which is the
	// most the check accepts.
	const std::string Four = Paths.substr(0, Paths.rfind(", \""));
	const TSharedPtr<FJsonObject> Spec = Accepted("{\"prompt\": \"a chair\", \"references\": [" + Four + "]}");
	const TArray<TSharedPtr<FJsonValue>>& Files = Spec->GetArrayField(TEXT("reference_files"));
	ASSERT_EQ(Files.Num(), 4);
	for (int32 Index = 0; Index < 4; ++Index)
	{
		const TSharedPtr<FJsonObject> Entry = Files[Index]->AsObject();
		// Labels follow the place in the list and not the source name: ref0.PNG comes first, so it
		// becomes ref1 and its copy b7-0002_ref1.png.
		EXPECT_EQ(Entry->GetStringField(TEXT("label")), FString::Printf(TEXT("ref%d"), Index + 1));
		EXPECT_EQ(FPaths::GetCleanFilename(Entry->GetStringField(TEXT("file"))), FString::Printf(TEXT("b7-0002_ref%d.png"), Index + 1));
		EXPECT_TRUE(IFileManager::Get().FileExists(*Entry->GetStringField(TEXT("file"))));
	}
}

TEST_F(FBatchItemValidateTest, AnAcceptedSceneItemIsFilledIn)
{
	const std::string Png = Crop();
	const TSharedPtr<FJsonObject> Spec = Accepted("{\"prompt\": \"  a   red chair \", \"crop_path\": \"" + Png + "\", \"condition_image_asset_id\": \"  c9 \"}",
		"image", "pbr", "chair");
	EXPECT_EQ(Spec->GetNumberField(TEXT("row")), 1.0) << "its place in the order, ids without regard to case";
	EXPECT_EQ(Utf8(Spec->GetStringField(TEXT("label"))), "chair");
	// Outer spaces are dropped and the run of three between the words becomes one.
	EXPECT_EQ(Utf8(Spec->GetStringField(TEXT("prompt"))), "a red chair");
	EXPECT_EQ(Utf8(Spec->GetStringField(TEXT("image_mode"))), "object");
	EXPECT_EQ(Spec->GetArrayField(TEXT("reference_files")).Num(), 0);
	// A condition image given by id leaves condition at none. The two are separate ways to choose
	// the image, and giving both is refused.
	EXPECT_EQ(Utf8(Spec->GetStringField(TEXT("condition"))), "none");
	EXPECT_EQ(Utf8(Spec->GetStringField(TEXT("condition_image_asset_id"))), "c9");
	EXPECT_EQ(JsonText(Spec->GetObjectField(TEXT("framing_info"))), R"({"framing":"as_is"})");
	const FString CropFile = Spec->GetStringField(TEXT("crop_file"));
	EXPECT_EQ(CropFile, Folder() + TEXT("/b7-0002_crop.png"));
	TArray<uint8> Bytes;
	// Must succeed before the hash is compared, since the expected value is worked out from these
	// bytes.
	ASSERT_TRUE(FFileHelper::LoadFileToArray(Bytes, *CropFile));
	// The digest is that of the batch's own copy: 20 SHA-1 bytes written as 40 hex digits.
	EXPECT_EQ(Spec->GetStringField(TEXT("crop_sha1")), BytesToHexLower(FSHA1::HashBuffer(Bytes.GetData(), (uint64)Bytes.Num()).Hash, 20));
	EXPECT_EQ(Spec->GetStringField(TEXT("crop_sha1")).Len(), 40);
	// The spec named no mesh model, so the default is filled in, with its display name beside it.
	EXPECT_EQ(Utf8(Spec->GetObjectField(TEXT("mesh_options"))->GetStringField(TEXT("model"))), "hunyuan_3d_3_1");
	EXPECT_EQ(Utf8(Spec->GetStringField(TEXT("mesh_model_name"))), "Hunyuan 3D 3.1 Pro");

	// Images only: no mesh options; a given row stays; labels cleaned.
	const TSharedPtr<FJsonObject> Images = Accepted(R"({"prompt": "a chair", "row": 5, "label": "   "})", "image", "image");
	EXPECT_FALSE(Images->HasField(TEXT("mesh_options")));
	EXPECT_EQ(Images->GetNumberField(TEXT("row")), 5.0);
	// A label of spaces only becomes "Scene asset", whereas a label left out takes the key, as
	// with chair above.
	EXPECT_EQ(Utf8(Images->GetStringField(TEXT("label"))), "Scene asset");
	// Without a crop the field is still there, holding an empty string.
	EXPECT_EQ(Utf8(Images->GetStringField(TEXT("crop_file"))), "");
	const std::string LongKey(70, 'k');
	// No label is given, so the 70-character key serves as one and is cut to 60.
	EXPECT_EQ(Accepted(R"({"prompt": "a chair", "image_mode": "SCENE"})", "image", "image", LongKey.c_str())->GetStringField(TEXT("label")).Len(), 60);
	// The mode is matched without regard to case but kept as typed. Scene mode passes here because
	// the item stops at its image and feeds no mesh.
	EXPECT_EQ(Utf8(Accepted(R"({"prompt": "a chair", "image_mode": "SCENE"})", "image", "image")->GetStringField(TEXT("image_mode"))), "SCENE");
}

TEST_F(FBatchItemValidateTest, CropsAreCopiedWithLowerCaseExtensionsOrFramedAsPng)
{
	const std::string Jpeg = WriteCrop("Photo.JPG", 20, 10);
	const TSharedPtr<FJsonObject> AsIs = Accepted("{\"prompt\": \"a chair\", \"crop_path\": \"" + Jpeg + "\"}");
	EXPECT_EQ(FPaths::GetCleanFilename(AsIs->GetStringField(TEXT("crop_file"))), TEXT("b7-0002_crop.jpg"));
	// A margin of 0 is the lowest value allowed, and "Square" is matched without regard to case.
	// The framed picture is a new file, so its copy ends in png although the source was a JPEG.
	const TSharedPtr<FJsonObject> Square = Accepted("{\"prompt\": \"a chair\", \"crop_path\": \"" + Jpeg + "\", \"framing\": \"Square\", \"margin\": 0}");
	EXPECT_EQ(FPaths::GetCleanFilename(Square->GetStringField(TEXT("crop_file"))), TEXT("b7-0002_crop.png"));
	// The longer side, 20, sets the square. The picture is 10 high, so the 10 spare rows are split
	// into 5 above and 5 below, giving a box at 0,5 of size 20 by 10 with no scaling.
	EXPECT_EQ(JsonText(Square->GetObjectField(TEXT("framing_info"))),
		R"({"framing":"square","source_size":[20,10],"framed_size":[20,20],"subject_box":[0,5,20,10],"margin":0,"scaled":1})");
}

TEST_F(FBatchItemValidateTest, ObjectNamesAreMadeSafe)
{
	// Letters a to z, digits, spaces, hyphens and underscores stay, and each other character shown
	// becomes one underscore, so "](" gives two. Outer spaces go first, and a name with nothing
	// left becomes mesh.
	const struct
	{
		const TCHAR* Name;
		const TCHAR* Safe;
	} Cases[] = {
		{TEXT("  Oak chair #2 "), TEXT("Oak chair _2")},
		{TEXT("a[b](c)"), TEXT("a_b__c_")},
		{TEXT("Stuhl\u00fc-1_x"), TEXT("Stuhl_-1_x")},
		{TEXT("   "), TEXT("mesh")},
		{TEXT(""), TEXT("mesh")},
	};
	for (const auto& Case : Cases) { EXPECT_EQ(FTeskuEditorBatchOperations::SafeObjectName(Case.Name), Case.Safe) << Utf8(Case.Name); }
	EXPECT_EQ(FTeskuEditorBatchOperations::SafeObjectName(FString::ChrN(70, 'x')).Len(), 60);
}

TEST_F(FBatchItemValidateTest, ClaimsAreAllOrNothingAndEndWithTheirItem)
{
	TArray<FString> Held;
	EXPECT_TRUE(Operations.Claim({TEXT("Chair"), TEXT("/Game/Map.Map:Chair_1")}, TEXT("b1-0001"), Held));
	EXPECT_TRUE(Operations.Claim({TEXT("chair")}, TEXT("B1-0001"), Held)) << "claiming again for the same item is no conflict";
	// Table is free, but CHAIR belongs to b1-0001 through the earlier claim of Chair, so the whole
	// list is refused. Held then lists just the name in conflict.
	EXPECT_FALSE(Operations.Claim({TEXT("Table"), TEXT("CHAIR")}, TEXT("b2-0001"), Held));
	EXPECT_EQ(Held, TArray<FString>{TEXT("CHAIR")});
	EXPECT_EQ(Operations.ClaimHolder(TEXT("Table")), TEXT("")) << "a refused list claims none of its names";

	// The item's id is enough to release it here, and the batch may be null. The claim that was
	// refused above can then succeed for both names.
	Operations.Release(nullptr, Json(R"({"id": "b1-0001"})"));
	EXPECT_TRUE(Operations.Claim({TEXT("Table"), TEXT("CHAIR")}, TEXT("b2-0001"), Held));

	// After a restart an unfinished retexture item claims its object again, by name and path.
	FTeskuEditorBatchOperations Restarted(FilesFolder());
	Restarted.Recovered(nullptr, Json(R"({"id": "b3-0001", "pipeline": "retexture", "spec": {"key_object": "Lamp", "actor_path": "/Game/Map.Map:Lamp_2",
		"family_paths": ["/Game/Map.Map:Lamp_3"]}})"));
	EXPECT_EQ(Restarted.ClaimHolder(TEXT("lamp")), TEXT("b3-0001"));
	EXPECT_EQ(Restarted.ClaimHolder(TEXT("/Game/Map.Map:Lamp_2")), TEXT("b3-0001"));
	EXPECT_EQ(Restarted.ClaimHolder(TEXT("/Game/Map.Map:Lamp_3")), TEXT("b3-0001"));
	// A scene item claims nothing on recovery, even when its spec has a key_object.
	Restarted.Recovered(nullptr, Json(R"({"id": "b3-0002", "pipeline": "scene_asset", "spec": {"key_object": "Desk"}})"));
	EXPECT_EQ(Restarted.ClaimHolder(TEXT("Desk")), TEXT(""));
}
