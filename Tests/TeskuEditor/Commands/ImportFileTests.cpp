// import_file over the command registry with real files written elsewhere: the shared USD
// packages and a handful of assimp-testmodels' glTF, OBJ and FBX files become what they hold;
// files no reader takes answer import_failed; a second import updates what is placed; and the
// project's own GLB export reads back as the mesh it was made from.
#include "ControlToolTest.h"

#include <filesystem>

#include "Engine/Texture2D.h"
#include "Factories/MeshImportAssets.h"
#include "HAL/FileManager.h"
#include "Materials/MaterialInstanceConstant.h"
#include "MeshDescription.h"
#include "Misc/FileHelper.h"
#include "PhysicsEngine/BodySetup.h"
#include "TestDataFiles.h"
#include "Testing/LogCapture.h"
#include "Texture/TeskuExportGlbCommand.h"

namespace
{
	// Fixture shared by the import tests. Its helpers write or copy input files into the scratch
	// project, build the command's JSON and read back what the imported mesh holds, so each test
	// compares file facts with asset facts.
	class FImportFileTest : public FControlToolTest
	{
	protected:
		// Builds the command's JSON by plain concatenation, with no escaping, so File and
		// Destination must not contain quotes or backslashes. Without a Destination the key is
		// left out altogether, which leaves the command to its default folder.
		static std::string Params(const FString& File, const TCHAR* Destination = nullptr)
		{
			std::string Text = "{\"path\": \"" + Utf8(File) + "\"";
			if (Destination) { Text += ", \"destination\": \"" + Utf8(Destination) + "\""; }
			return Text + "}";
		}

		// Keeps the order of the answer, because the tests take element 0 to be the mesh.
		static TArray<FString> Paths(const TSharedPtr<FJsonObject>& Result)
		{
			TArray<FString> Out;
			for (const TSharedPtr<FJsonValue>& Value : Result->GetArrayField(TEXT("asset_paths"))) { Out.Add(Value->AsString()); }
			return Out;
		}

		// An empty Bytes array gives a file of zero length, which the refusal test uses. A failed
		// write is recorded as a test failure, but the path is still returned.
		FString Scratch(const FString& Name, const TArray<uint8>& Bytes) const
		{
			const FString Path = Project.Path() / TEXT("Incoming") / Name;
			EXPECT_TRUE(FFileHelper::SaveArrayToFile(Bytes, *Path));
			return Path;
		}

		/** Copies of assimp-testmodels' files into the scratch folder, the first under NewName. */
		FString CopyModel(const TCHAR* NewName, const TArray<FString>& Files) const
		{
			FString First;
			for (int32 Index = 0; Index < Files.Num(); ++Index)
			{
				// Only the first file is renamed. The others keep their own names because the
				// model refers to them by name, and all of them land flat in one folder whatever
				// folder they came from.
				const FString Target = Project.Path() / TEXT("Incoming") / (Index == 0 ? FString(NewName) : FPaths::GetCleanFilename(Files[Index]));
				// Copy replaces an existing target by default, which lets a test put new content
				// under a name it has already imported.
				EXPECT_EQ(IFileManager::Get().Copy(*Target, *UE::Testing::AssimpModelFile(*Files[Index])), COPY_OK) << Utf8(Files[Index]);
				if (Index == 0) { First = Target; }
			}
			return First;
		}

		/** The triangles the file gave the mesh; its build leaves out the degenerate ones, as the engine's does. */
		static int32 FileTriangles(const UStaticMesh* Mesh)
		{
			const FMeshDescription* Description = Mesh->GetMeshDescription(0);
			// A mesh without a description at LOD 0 counts as 0 triangles, so it shows up as a
			// wrong count instead of a crash.
			return Description ? Description->Triangles().Num() : 0;
		}

		static TArray<FString> SlotNames(const UStaticMesh* Mesh)
		{
			TArray<FString> Names;
			for (const FStaticMaterial& Slot : Mesh->GetStaticMaterials()) { Names.Add(Slot.MaterialSlotName.ToString()); }
			// Sorted so that comparisons ignore slot order; the expected list has to be sorted
			// too.
			Names.Sort();
			return Names;
		}

		/** The textures the slots' instances read: each one set on a map whose switch is on. */
		static TSet<FString> WiredTextures(const UStaticMesh* Mesh)
		{
			using namespace UE::MeshImport::SurfaceParameter;
			// A set of path names, so a texture read by several slots or maps counts once.
			TSet<FString> Wired;
			for (const FStaticMaterial& Slot : Mesh->GetStaticMaterials())
			{
				const auto* Instance = Cast<UMaterialInstanceConstant>(Slot.MaterialInterface);
				if (!Instance) { continue; }
				for (const TCHAR* Map : {BaseColorMap, NormalMap, MetallicMap, RoughnessMap, OcclusionMap, EmissiveMap})
				{
					bool bOn = false;
					FGuid Guid;
					// The value may also come from the parent material, so a texture found here
					// does not yet show that the import wired it; the switch below decides that.
					const UTexture* Texture = Instance->K2_GetTextureParameterValue(Map);
					// The call's return value says whether the switch exists and bOn says how it
					// is set; both must be true for the map to count.
					if (Texture && Instance->GetStaticSwitchParameterValue(FMaterialParameterInfo(FName(*UE::MeshImport::UseSwitchName(Map))), bOn, Guid) && bOn)
					{
						Wired.Add(Texture->GetPathName());
					}
				}
			}
			return Wired;
		}
	};

	// What one source file is known to hold, against which its import is measured.
	struct FFileTruth
	{
		FString File;
		// Counted in the mesh description, not in the built render mesh, so degenerate triangles
		// are included.
		int32 Triangles;
		// In no particular order; the test sorts a copy before comparing.
		TArray<FString> Slots;
		// Full extent of the mesh's bounding box, not half of it, compared with a tolerance of 1
		// cm on each axis.
		FVector SizeCm;
		/** The textures that come with the mesh, every one read by a slot. */
		int32 Textures;
	};
}

TEST_F(FImportFileTest, RealFilesImportAsTheMeshesTheyHold)
{
	using UE::Testing::AssimpModelFile;
	using UE::Testing::SharedTestDataFile;
	// Slots and textures are counted separately because they need not match: RoughnessTest.usdz
	// has six slots but two textures, while spider.obj has four of each. The two BoxTextured rows
	// share a base name, so the .glb imports onto the same asset path as the .gltf before it and
	// must still give the same result.
	const FFileTruth Truths[] = {
		{SharedTestDataFile(TEXT("usd/BoxAnimated.usdz")), 254, {TEXT("inner"), TEXT("outer")}, FVector(100, 100, 100), 0},
		// The vertices' box: tighter than the package's own 13.31 x 2.59 x 5.23 m bound of its turned strips' boxes.
		{SharedTestDataFile(TEXT("usd/RoughnessTest.usdz")), 504,
			{TEXT("Const000"), TEXT("Const033"), TEXT("Const066"), TEXT("Tex000"), TEXT("Tex033"), TEXT("Tex066")}, FVector(1324.4, 189.3, 522.8), 2},
		{SharedTestDataFile(TEXT("usd/NormalsTextureBiasAndScale.usdz")), 36, {TEXT("RNormals"), TEXT("RNormalsReversedX0BiasZ"), TEXT("RNormalsReversedY")},
			FVector(32, 32, 10), 3},
		{AssimpModelFile(TEXT("glTF2/BoxTextured-glTF/BoxTextured.gltf")), 12, {TEXT("Texture")}, FVector(100, 100, 100), 1},
		{AssimpModelFile(TEXT("glTF2/BoxTextured-glTF-Binary/BoxTextured.glb")), 12, {TEXT("Texture")}, FVector(100, 100, 100), 1},
		{AssimpModelFile(TEXT("OBJ/spider.obj")), 1368, {TEXT("Augentex"), TEXT("BeinTex"), TEXT("HLeibTex"), TEXT("Skin")}, FVector(150.59, 193.38, 79.74), 4},
		{AssimpModelFile(TEXT("FBX/box.fbx")), 12, {TEXT("Material_50")}, FVector(51.06, 52.93, 40.62), 0},
	};
	for (const FFileTruth& Truth : Truths)
	{
		SCOPED_TRACE(Utf8(Truth.File));
		// ASSERT leaves the whole test function, so a missing file also ends the rows after it,
		// whereas a failed EXPECT lets the loop go on.
		ASSERT_TRUE(FPaths::FileExists(Truth.File)) << "the shared test data or assimp-testmodels are missing";
		const TArray<FString> Made = Paths(Ok(TEXT("import_file"), Params(Truth.File).c_str()));
		const FString Name = FPaths::GetBaseFilename(Truth.File);
		ASSERT_FALSE(Made.IsEmpty());
		// An object path repeats the name after the dot: spider.obj becomes
		// /Game/Imported/spider.spider.
		EXPECT_EQ(Utf8(Made[0]), Utf8(FString::Printf(TEXT("/Game/Imported/%s.%s"), *Name, *Name))) << "the mesh first";
		// The package has not been saved, so this resolves to the object already in memory.
		UStaticMesh* Mesh = LoadObject<UStaticMesh>(nullptr, *Made[0]);
		ASSERT_NE(Mesh, nullptr);
		EXPECT_EQ(FileTriangles(Mesh), Truth.Triangles);
		TArray<FString> Slots = Truth.Slots;
		Slots.Sort();
		EXPECT_EQ(SlotNames(Mesh), Slots);
		EXPECT_TRUE(Mesh->GetBoundingBox().GetSize().Equals(Truth.SizeCm, 1.0)) << Utf8(Mesh->GetBoundingBox().GetSize().ToString());
		ASSERT_NE(Mesh->GetBodySetup(), nullptr) << "collision as the importer makes it";
		int32 Instances = 0;
		int32 Textures = 0;
		for (const FString& Path : Made)
		{
			UObject* Asset = LoadObject<UObject>(nullptr, *Path);
			ASSERT_NE(Asset, nullptr) << Utf8(Path);
			EXPECT_TRUE(Asset->GetPackage()->IsDirty()) << "made, not saved";
			Instances += Asset->IsA<UMaterialInstanceConstant>() ? 1 : 0;
			Textures += Asset->IsA<UTexture2D>() ? 1 : 0;
		}
		EXPECT_EQ(Instances, Truth.Slots.Num()) << "one material instance per slot";
		EXPECT_EQ(Textures, Truth.Textures);
		for (const FStaticMaterial& Slot : Mesh->GetStaticMaterials())
		{
			// Together with the instance count above, this rules out slots that point at a default
			// or foreign material.
			EXPECT_TRUE(Made.Contains(Slot.MaterialInterface->GetPathName())) << "each slot shows its own instance";
		}
		// Every texture the import made is one a slot reads.
		const TSet<FString> Wired = WiredTextures(Mesh);
		EXPECT_EQ(Wired.Num(), Truth.Textures);
		// The import made Truth.Textures textures and the slots read the same number. With each
		// one read also found in Made, no imported texture is left unused. For the spider that is
		// four made, four read.
		for (const FString& Path : Wired) { EXPECT_TRUE(Made.Contains(Path)) << Utf8(Path) << " is a texture of this import"; }
	}
}

// Runs every bad file through the command and checks three things: the error code and message, the
// reason in the log, and at the end that no asset appeared.
TEST_F(FImportFileTest, WhatNoReaderTakesImportsNothingAndTheLogSaysWhy)
{
	TArray<uint8> Random;
	uint32 Seed = 4242;
	// A fixed seed gives the same noise on every run. The arithmetic wraps at 32 bits, and the top
	// byte is taken because the low bits of such a generator repeat after short cycles. The first
	// step gives 3779851977, whose top byte is 225.
	for (int32 Index = 0; Index < 100; ++Index) { Seed = Seed * 1664525u + 1013904223u; Random.Add(uint8(Seed >> 24)); }
	struct FCase
	{
		FString File;
		/** What the log says of the file; a factory's reason follows "Could not import <file>: ". */
		FString Said;
	};
	TArray<FCase> Cases;
	// Eight extensions with a noise file and an empty file each make the first 16 cases.
	for (const TCHAR* Extension : {TEXT("usd"), TEXT("usda"), TEXT("usdc"), TEXT("usdz"), TEXT("gltf"), TEXT("glb"), TEXT("obj"), TEXT("fbx")})
	{
		Cases.Add({Scratch(FString::Printf(TEXT("Noise.%s"), Extension), Random), FString::Printf(TEXT("Could not import Noise.%s: "), Extension)});
		Cases.Add({Scratch(FString::Printf(TEXT("Empty.%s"), Extension), TArray<uint8>()), FString::Printf(TEXT("Could not import Empty.%s: the file is empty"), Extension)});
	}
	// Every file of the package's invalid/ folder but the one whose good faces import (see the
	// translators' suite): those of the formats read here are refused by their reader, the rest by
	// having no importer at all.
	std::error_code Error;
	// With the error code passed in, a missing folder yields no entries instead of throwing; the
	// count check after the loop catches that.
	for (const std::filesystem::directory_entry& Entry : std::filesystem::directory_iterator(Utf8(UE::Testing::AssimpModelFile(TEXT("invalid"))), Error))
	{
		const FString File(Entry.path().string().c_str());
		const FString Name = FPaths::GetCleanFilename(File);
		if (Name == TEXT("malformed2.obj")) { continue; }
		// Decides which log line to expect: an .obj reaches a reader that gives its reason,
		// anything else in this folder finds no factory.
		const bool bRead = FPaths::GetExtension(File) == TEXT("obj");
		Cases.Add({File, bRead ? FString::Printf(TEXT("Could not import %s: "), *Name) : FString::Printf(TEXT("Import: no factory imports %s."), *Name)});
	}
	ASSERT_GE(Cases.Num(), 16 + 10) << "the package's invalid/ folder is missing";
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Utf8(Case.File));
		// Created inside the loop and before the command runs, so each case is matched against its
		// own log output.
		FLogCapture Log;
		const FTeskuEnvelope Answer = Run(TEXT("import_file"), Params(Case.File).c_str());
		EXPECT_EQ(Code(Answer), "import_failed");
		EXPECT_EQ(Message(Answer), Utf8(FPaths::GetCleanFilename(Case.File)) + " imported nothing (unsupported format, or the importer failed; see the log).");
		EXPECT_TRUE(Log.Contains(Case.Said)) << Utf8(Case.Said);
	}
	TArray<FAssetData> Assets;
	// The search is recursive and runs after all cases, so an asset left by any of them, even in a
	// subfolder, fails here.
	IAssetRegistry::GetChecked().GetAssetsByPath(FName(TEXT("/Game/Imported")), Assets, true);
	EXPECT_TRUE(Assets.IsEmpty()) << "nothing at all was made";
}

// Imports one path twice with different content in between, while an actor in the level uses the
// first result.
TEST_F(FImportFileTest, ASecondImportUpdatesWhatIsPlacedInsteadOfLeavingItEmpty)
{
	const FString File = CopyModel(TEXT("Crate.obj"), {TEXT("OBJ/box.obj")});
	ASSERT_EQ(Paths(Ok(TEXT("import_file"), Params(File).c_str()))[0], TEXT("/Game/Imported/Crate.Crate"));
	UStaticMesh* Mesh = LoadObject<UStaticMesh>(nullptr, TEXT("/Game/Imported/Crate.Crate"));
	ASSERT_NE(Mesh, nullptr);
	AStaticMeshActor* Placed = Place(TEXT("Crate"), FVector(500, 0, 0), Mesh);
	// Size before the second import; without it the later size check could not show that anything
	// changed.
	ASSERT_NEAR(Placed->GetStaticMeshComponent()->Bounds.GetBox().GetSize().X, 1.0, 1e-3);

	// The file now holds the spider, with its materials and textures beside it.
	CopyModel(TEXT("Crate.obj"), {TEXT("OBJ/spider.obj"), TEXT("OBJ/spider.mtl"), TEXT("OBJ/wal67ar_small.jpg"), TEXT("OBJ/wal69ar_small.jpg"),
		TEXT("OBJ/SpiderTex.jpg"), TEXT("OBJ/drkwood2.jpg"), TEXT("OBJ/engineflare1.jpg")});
	// File is still right here, since the second copy went to the same Crate.obj.
	const TArray<FString> Again = Paths(Ok(TEXT("import_file"), Params(File).c_str()));
	EXPECT_EQ(Again[0], TEXT("/Game/Imported/Crate.Crate"));
	// Compares pointers: the mesh object must be updated in place, as a new object under the same
	// path would leave the actor with the old one.
	EXPECT_EQ(Placed->GetStaticMeshComponent()->GetStaticMesh(), Mesh) << "the placed actor keeps its mesh";
	EXPECT_EQ(FileTriangles(Mesh), 1368);
	EXPECT_EQ(SlotNames(Mesh), TArray<FString>({TEXT("Augentex"), TEXT("BeinTex"), TEXT("HLeibTex"), TEXT("Skin")}));
	// Read from the component, not the mesh, so bounds that were not refreshed after the import
	// would fail.
	EXPECT_NEAR(Placed->GetStaticMeshComponent()->Bounds.GetBox().GetSize().Y, 193.38, 0.05) << "and shows it at its new size at once";
	EXPECT_TRUE(IsValid(Mesh));
}

// Goes from package to mesh, to GLB, to a second mesh, then compares the two meshes with each
// other instead of with fixed numbers.
TEST_F(FImportFileTest, TheProjectsOwnGlbExportReadsBackAsTheSameMesh)
{
	const TArray<FString> Made = Paths(Ok(TEXT("import_file"), Params(UE::Testing::SharedTestDataFile(TEXT("usd/RoughnessTest.usdz"))).c_str()));
	UStaticMesh* Source = LoadObject<UStaticMesh>(nullptr, *Made[0]);
	ASSERT_NE(Source, nullptr);
	const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Exported = TeskuTexture::ExportGlbToSaved(FString(), Source->GetPathName(), FString(), false);
	ASSERT_TRUE(Exported.HasValue()) << Utf8(Exported.GetError().Message);
	const FString Glb = Exported.GetValue()->GetStringField(TEXT("file_path"));
	ASSERT_TRUE(FPaths::FileExists(Glb));

	// A separate destination keeps the second mesh away from Source, which must stay unchanged for
	// the comparison.
	const TArray<FString> Back = Paths(Ok(TEXT("import_file"), Params(Glb, TEXT("/Game/RoundTrip")).c_str()));
	UStaticMesh* Read = LoadObject<UStaticMesh>(nullptr, *Back[0]);
	ASSERT_NE(Read, nullptr);
	// Compares the built triangles, and the next check those of the description, so a loss in
	// either form is noticed.
	EXPECT_EQ(Read->GetNumTriangles(0), Source->GetNumTriangles(0));
	EXPECT_EQ(FileTriangles(Read), FileTriangles(Source));
	EXPECT_EQ(SlotNames(Read), SlotNames(Source));
	// Allows 0.5 cm on each axis for rounding on the way through the file.
	EXPECT_TRUE(Read->GetBoundingBox().GetSize().Equals(Source->GetBoundingBox().GetSize(), 0.5))
		<< Utf8(Read->GetBoundingBox().GetSize().ToString()) << " vs " << Utf8(Source->GetBoundingBox().GetSize().ToString());
}
