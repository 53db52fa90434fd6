// The FBX, OBJ and glTF translators on real files written elsewhere (Debian's assimp-testmodels):
// triangles, slots named after the file's materials, their textures, size in centimetres, the
// 18-sided collision, re-imports in place; and every file they refuse (the package's broken ones
// among them), which imports nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "Engine/StaticMesh.h"
#include "Engine/Texture2D.h"
#include "Factories/MeshImportAssets.h"
#include "Fbx/InterchangeFbxTranslator.h"
#include "Gltf/InterchangeGltfTranslator.h"
#include "HAL/FileManager.h"
#include "Materials/MaterialInstanceConstant.h"
#include "MeshDescription.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Obj/InterchangeOBJTranslator.h"
#include "PhysicsEngine/BodySetup.h"
#include "PackageProjectTest.h"
#include "Templates/Casts.h"
#include "TeskuTestHelpers.h"
#include "TestDataFiles.h"
#include "Testing/LogCapture.h"
#include "UObject/Package.h"

namespace
{
	using UE::Testing::AssimpModelFile;
	namespace Parameter = UE::MeshImport::SurfaceParameter;

	// Fixture for the import tests below. ImportFile has TranslatorFor pick a translator and runs
	// it into a package under /Game/Imported, Scratch and ScratchText write input files into the
	// test project, and SlotNames, MapOf and FileTriangles read the resulting mesh back for the
	// checks.
	class FInterchangeImportTest : public FPackageProjectTest
	{
	protected:
		/** The translator of the file's extension, as the automated import picks it. */
		static UInterchangeTranslatorBase* TranslatorFor(const FString& File)
		{
			// The first class whose FactoryCanImport accepts the file wins, so the order glTF,
			// OBJ, FBX would decide if two of them claimed one file.
			for (UClass* Class : {UInterchangeGLTFTranslator::StaticClass(), UInterchangeOBJTranslator::StaticClass(), UInterchangeFbxTranslator::StaticClass()})
			{
				// A new translator is made for each try, so no import starts with the additional
				// objects or other state of an earlier one.
				auto* Translator = Cast<UInterchangeTranslatorBase>(NewObject<UObject>(GetTransientPackage(), Class));
				if (Translator->FactoryCanImport(File)) { return Translator; }
			}
			// No class took the file. ImportFile reports this as a failure of its own.
			return nullptr;
		}

		// Returns null when the import made no static mesh. Others, when given, receives the
		// further objects the translator made, such as material instances and textures.
		UStaticMesh* ImportFile(const FString& File, TArray<UObject*>* Others = nullptr)
		{
			UInterchangeTranslatorBase* Translator = TranslatorFor(File);
			// Fails the test here because a bare null would look like a refusal: the tests that
			// expect null would otherwise pass for a file no translator had even been tried on.
			EXPECT_NE(Translator, nullptr) << Utf8(File);
			if (!Translator) { return nullptr; }
			// The package and the asset both take the file's base name: Panel.obj becomes
			// /Game/Imported/Panel.Panel. Files that differ only in folder or extension therefore
			// land on the same asset.
			const FString Name = FPaths::GetBaseFilename(File);
			bool bCancelled = false;
			UObject* Made = Translator->FactoryCreateFile(UStaticMesh::StaticClass(), CreatePackage(*(FString(TEXT("/Game/Imported/")) + Name)), FName(*Name),
				RF_Public | RF_Standalone | RF_Transactional, File, nullptr, nullptr, bCancelled);
			// The array is replaced, not appended to, so a caller may pass the same one to a
			// second import and see just that import's objects.
			if (Others) { *Others = Translator->AdditionalImportedObjects; }
			return Cast<UStaticMesh>(Made);
		}

		// Writes the bytes to the project's Incoming folder and returns the full path. Name may
		// include subfolders, as in "a/wood.png", and a second call with the same name overwrites
		// the file, which the re-import test relies on.
		FString Scratch(const FString& Name, const TArray<uint8>& Bytes) const
		{
			const FString Path = Project.Path() / TEXT("Incoming") / Name;
			EXPECT_TRUE(FFileHelper::SaveArrayToFile(Bytes, *Path));
			return Path;
		}

		// The text goes out byte for byte with its own length: no byte order mark, no terminator
		// and no line-end conversion.
		FString ScratchText(const FString& Name, const std::string& Text) const
		{
			return Scratch(Name, TArray<uint8>(reinterpret_cast<const uint8*>(Text.data()), int32(Text.size())));
		}

		// Names come in slot order, so a caller that does not care about the order has to sort
		// them.
		static TArray<FString> SlotNames(const UStaticMesh* Mesh)
		{
			TArray<FString> Names;
			for (const FStaticMaterial& Slot : Mesh->GetStaticMaterials()) { Names.Add(Slot.MaterialSlotName.ToString()); }
			return Names;
		}

		/** The map the slot's instance reads: null when it does not switch the map on. */
		static UTexture* MapOf(const UStaticMesh* Mesh, int32 Slot, const TCHAR* Map)
		{
			// Slot must be a valid index, since the array is read without a check here; callers
			// look the name up first. A slot with no material, or with one that is no instance,
			// gives a null Instance and so a null map.
			const auto* Instance = Cast<UMaterialInstanceConstant>(Mesh->GetStaticMaterials()[Slot].MaterialInterface);
			bool bOn = false;
			FGuid Guid;
			// The static switch is asked before the texture because a texture parameter can also
			// yield a value inherited from the parent material. Without this test such a default
			// would pass for a map the file had named.
			if (!Instance || !Instance->GetStaticSwitchParameterValue(FMaterialParameterInfo(FName(*UE::MeshImport::UseSwitchName(Map))), bOn, Guid) || !bOn)
			{
				return nullptr;
			}
			return Instance->K2_GetTextureParameterValue(Map);
		}

		/** The triangles the file gave the mesh (the build leaves out degenerate ones, as the engine's does). */
		static int32 FileTriangles(const UStaticMesh* Mesh)
		{
			// Reads the source description of LOD 0 rather than the built render data. A mesh
			// without a description counts as 0 triangles.
			const FMeshDescription* Description = Mesh->GetMeshDescription(0);
			return Description ? Description->Triangles().Num() : 0;
		}

	};

	// What one model file is expected to give.
	struct FModelTruth
	{
		const TCHAR* File;
		// Compared exactly with the mesh description, but just as an upper bound for the built
		// mesh.
		int32 Triangles;
		// The order written here does not matter, as both lists are sorted before they are
		// compared.
		TArray<FString> Slots;
		/** Engine axes and centimetres. */
		FVector SizeCm;
	};
}

// Imports known models of all three formats and compares triangles, slots, size, collision and
// materials with figures written down beforehand. The glTF box is one metre wide, so its expected
// size of 100 also proves the conversion to centimetres.
TEST_F(FInterchangeImportTest, RealFilesBecomeTheMeshTheyHoldInCentimetres)
{
	const FModelTruth Truths[] = {
		// A metre box of glTF, its texture beside it or inside the binary file.
		{TEXT("glTF2/BoxTextured-glTF/BoxTextured.gltf"), 12, {TEXT("Texture")}, FVector(100, 100, 100)},
		{TEXT("glTF2/BoxTextured-glTF-Binary/BoxTextured.glb"), 12, {TEXT("Texture")}, FVector(100, 100, 100)},
		// OBJ has no unit: its numbers are the engine's centimetres, its Y up.
		{TEXT("OBJ/spider.obj"), 1368, {TEXT("HLeibTex"), TEXT("Skin"), TEXT("BeinTex"), TEXT("Augentex")}, FVector(150.59, 193.38, 79.74)},
		{TEXT("OBJ/cube_usemtl.obj"), 12, {TEXT("mtl3"), TEXT("mtl"), TEXT("mtl2")}, FVector(1, 1, 1)},
		// This FBX says a unit is a metre.
		{TEXT("FBX/box.fbx"), 12, {TEXT("Material_50")}, FVector(51.06, 52.93, 40.62)},
	};
	for (const FModelTruth& Truth : Truths)
	{
		SCOPED_TRACE(Utf8(Truth.File));
		const FString File = AssimpModelFile(Truth.File);
		ASSERT_TRUE(FPaths::FileExists(File)) << "assimp-testmodels is not installed (Scripts/setup.sh)";
		UStaticMesh* Mesh = ImportFile(File);
		ASSERT_NE(Mesh, nullptr);
		EXPECT_EQ(FileTriangles(Mesh), Truth.Triangles);
		EXPECT_LE(Mesh->GetNumTriangles(0), Truth.Triangles);
		// Sorted copies are compared, so the test pins down which slots exist without fixing the
		// order a translator makes them in.
		TArray<FString> Expected = Truth.Slots;
		TArray<FString> Actual = SlotNames(Mesh);
		Expected.Sort();
		Actual.Sort();
		EXPECT_EQ(Actual, Expected);
		// The expected sizes are rounded to two decimals, so an exact comparison would fail; 0.05
		// cm leaves room for that on each axis.
		EXPECT_TRUE(Mesh->GetBoundingBox().GetSize().Equals(Truth.SizeCm, 0.05)) << Utf8(Mesh->GetBoundingBox().GetSize().ToString());
		// The default simple collision: one convex around the whole mesh.
		ASSERT_NE(Mesh->GetBodySetup(), nullptr);
		// An assertion, not an expectation, because the next line reads element 0.
		ASSERT_EQ(Mesh->GetBodySetup()->AggGeom.ConvexElems.Num(), 1);
		const FKConvexElem& Convex = Mesh->GetBodySetup()->AggGeom.ConvexElems[0];
		EXPECT_FALSE(Convex.IndexData.IsEmpty());
		// The hull has to reach as far as the mesh on every axis. A hull built from part of the
		// points, or left in the file's unit, would have another box.
		EXPECT_TRUE(Convex.ElemBox.GetSize().Equals(Mesh->GetBoundingBox().GetSize(), 0.05)) << Utf8(Convex.ElemBox.ToString());
		for (const FStaticMaterial& Slot : Mesh->GetStaticMaterials())
		{
			const auto* Instance = Cast<UMaterialInstanceConstant>(Slot.MaterialInterface);
			ASSERT_NE(Instance, nullptr);
			// The instance is named after its slot: slot Texture gets MI_Texture.
			EXPECT_EQ(Utf8(Instance->GetName()), "MI_" + Utf8(Slot.MaterialSlotName.ToString()));
			EXPECT_EQ(Utf8(Instance->Parent->GetPathName()), Utf8(UInterchangeTranslatorBase::SurfaceMaterial));
		}
		// BoxTextured.gltf and BoxTextured.glb share a base name and so an asset path. Unloading
		// between them keeps the second from being an import over the first one's mesh.
		UE::Testing::UnloadPackages();
	}
}

// Follows a texture from the file to the slot that shows it: the slot is found by its material
// name, the map through the slot's instance, and the texture's path and settings are then checked
// against the kind of map.
TEST_F(FInterchangeImportTest, TheFilesImagesAreImportedBesideTheMeshAndWiredToTheirSlots)
{
	struct FCase
	{
		const TCHAR* File;
		const TCHAR* Slot;
		const TCHAR* Map;
		const TCHAR* Texture;
	};
	// The clear-coat test holds normal, metallic-roughness and emissive maps beside base colour ones.
	const TCHAR* const ClearCoat = TEXT("glTF2/ClearCoat-glTF/ClearCoatTest.gltf");
	// An image with a file of its own is named after that file, as T_CesiumLogoFlat. The one held
	// inside the .glb is expected under its slot and map instead, T_Texture_BaseColor.
	// T_RoughnessStripes appears for both roughness and metallic because glTF packs the two into
	// channels of a single image.
	const FCase Cases[] = {
		{TEXT("glTF2/BoxTextured-glTF/BoxTextured.gltf"), TEXT("Texture"), Parameter::BaseColorMap, TEXT("/Game/Imported/T_CesiumLogoFlat.T_CesiumLogoFlat")},
		{TEXT("glTF2/BoxTextured-glTF-Binary/BoxTextured.glb"), TEXT("Texture"), Parameter::BaseColorMap, TEXT("/Game/Imported/T_Texture_BaseColor.T_Texture_BaseColor")},
		{TEXT("OBJ/spider.obj"), TEXT("Skin"), Parameter::BaseColorMap, TEXT("/Game/Imported/T_wal67ar_small.T_wal67ar_small")},
		{TEXT("OBJ/spider.obj"), TEXT("BeinTex"), Parameter::BaseColorMap, TEXT("/Game/Imported/T_drkwood2.T_drkwood2")},
		{ClearCoat, TEXT("BaseNorm_Base"), Parameter::NormalMap, TEXT("/Game/Imported/T_RibsNormal.T_RibsNormal")},
		{ClearCoat, TEXT("CoatNorm_Coating"), Parameter::NormalMap, TEXT("/Game/Imported/T_PlasticWrap_normals.T_PlasticWrap_normals")},
		{ClearCoat, TEXT("RoughVariations_Coating"), Parameter::RoughnessMap, TEXT("/Game/Imported/T_RoughnessStripes.T_RoughnessStripes")},
		{ClearCoat, TEXT("RoughVariations_Coating"), Parameter::MetallicMap, TEXT("/Game/Imported/T_RoughnessStripes.T_RoughnessStripes")},
		{ClearCoat, TEXT("LabelMaterial"), Parameter::EmissiveMap, TEXT("/Game/Imported/T_ClearCoatLabels.T_ClearCoatLabels")},
		{ClearCoat, TEXT("Partial_Coating"), Parameter::BaseColorMap, TEXT("/Game/Imported/T_PartialCoating_Alpha.T_PartialCoating_Alpha")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Utf8(Case.File) + " " + Utf8(Case.Slot) + " " + Utf8(Case.Map));
		TArray<UObject*> Others;
		// The file is imported again for each case, even when the previous row used it too, so the
		// rows do not depend on one another.
		UStaticMesh* Mesh = ImportFile(AssimpModelFile(Case.File), &Others);
		ASSERT_NE(Mesh, nullptr);
		const int32 Slot = Mesh->GetMaterialIndex(FName(Case.Slot));
		// MapOf indexes the slots directly, so an unknown name has to stop the test here.
		ASSERT_NE(Slot, INDEX_NONE);
		const UTexture2D* Map = Cast<UTexture2D>(MapOf(Mesh, Slot, Case.Map));
		ASSERT_NE(Map, nullptr);
		EXPECT_EQ(Utf8(Map->GetPathName()), Utf8(Case.Texture));
		// Wrapped in FString so that the text is compared; two plain character pointers would be
		// compared by address.
		const bool bColour = FString(Case.Map) == Parameter::BaseColorMap || FString(Case.Map) == Parameter::EmissiveMap;
		EXPECT_EQ(Map->SRGB, bColour) << "colours in sRGB, normals and masks linear";
		// Comparing two truth values checks both directions: a normal map must have the normal map
		// compression, and any other map must not.
		EXPECT_EQ(Map->CompressionSettings == TC_Normalmap, FString(Case.Map) == Parameter::NormalMap);
		EXPECT_GT(Map->Source.GetSizeX(), 1) << "the file's own pixels";
		// The caller learns of the texture and the instance through the additional objects, so
		// both must be listed there and not merely be reachable from the mesh.
		EXPECT_TRUE(Others.Contains(Map));
		EXPECT_TRUE(Others.Contains(Mesh->GetStaticMaterials()[Slot].MaterialInterface));
		UE::Testing::UnloadPackages();
	}
	// A slot whose material names no map reads none.
	UStaticMesh* Coated = ImportFile(AssimpModelFile(ClearCoat));
	ASSERT_NE(Coated, nullptr);
	EXPECT_EQ(Coated->GetStaticMaterials().Num(), 19);
	for (const TCHAR* Map : {Parameter::BaseColorMap, Parameter::NormalMap, Parameter::RoughnessMap, Parameter::EmissiveMap})
	{
		EXPECT_EQ(MapOf(Coated, Coated->GetMaterialIndex(TEXT("Simple_Base")), Map), nullptr) << Utf8(Map);
	}
}

// Two materials each name a wood.png, one in folder a and one in folder b. Since texture assets
// are named after the image file, both ask for T_wood, and the second must get a name of its own
// instead of replacing or sharing the first.
TEST_F(FInterchangeImportTest, TwoImagesOfOneNameInOneFileStayTwoTextures)
{
	for (const TCHAR* Folder : {TEXT("a"), TEXT("b")})
	{
		// The two files get different pictures, so merging them would lose one.
		const TCHAR* Source = FString(Folder) == TEXT("a") ? TEXT("LWO/LWO2/boxuv.png") : TEXT("LWO/LWO2/uvtest.png");
		TArray<uint8> Png;
		ASSERT_TRUE(FFileHelper::LoadFileToArray(Png, *AssimpModelFile(Source)));
		Scratch(FString::Printf(TEXT("%s/wood.png"), Folder), Png);
	}
	ScratchText(TEXT("two.mtl"), "newmtl Oak\nmap_Kd a/wood.png\nnewmtl Ash\nmap_Kd b/wood.png\n");
	// A square of two triangles, one under each material, so both materials are in use and get a
	// slot.
	const FString File = ScratchText(TEXT("Two.obj"), "mtllib two.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nusemtl Oak\nf 1 2 3\nusemtl Ash\nf 2 4 3\n");
	UStaticMesh* Mesh = ImportFile(File);
	ASSERT_NE(Mesh, nullptr);
	const UTexture* Oak = MapOf(Mesh, Mesh->GetMaterialIndex(TEXT("Oak")), Parameter::BaseColorMap);
	const UTexture* Ash = MapOf(Mesh, Mesh->GetMaterialIndex(TEXT("Ash")), Parameter::BaseColorMap);
	ASSERT_NE(Oak, nullptr);
	ASSERT_NE(Ash, nullptr);
	EXPECT_NE(Oak, Ash);
	EXPECT_EQ(Utf8(Oak->GetName()), "T_wood");
	// The first image keeps the plain name and the later one takes the suffix: T_wood, then
	// T_wood_2.
	EXPECT_EQ(Utf8(Ash->GetName()), "T_wood_2");
}

// The OBJ has a face but neither a material library nor a usemtl line. The mesh still needs a slot
// to draw the face with, and it is called Material.
TEST_F(FInterchangeImportTest, FacesUnderNoMaterialGetASlotWithoutOne)
{
	TArray<UObject*> Others;
	UStaticMesh* Mesh = ImportFile(ScratchText(TEXT("Plain.obj"), "o Plain\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"), &Others);
	ASSERT_NE(Mesh, nullptr);
	EXPECT_EQ(SlotNames(Mesh), TArray<FString>({TEXT("Material")}));
	EXPECT_EQ(Mesh->GetStaticMaterials()[0].MaterialInterface, nullptr) << "the engine's default material shows";
	EXPECT_TRUE(Others.IsEmpty()) << "no material instance is made for a material the file does not have";
}

// Imports a file, changes it and its material on disk, and imports it again from the same path.
// The mesh and the material instance must be the same objects as before with new contents, so
// whatever refers to them stays valid.
TEST_F(FInterchangeImportTest, AReimportUpdatesTheAssetsInPlace)
{
	// A square of side 100 made of two triangles that share the edge from point 1 to point 3.
	const std::string Box = "mtllib box.mtl\nv 0 0 0\nv 100 0 0\nv 100 100 0\nv 0 100 0\nusemtl Wood\nf 1 2 3\nf 1 3 4\n";
	ASSERT_FALSE(ScratchText(TEXT("box.mtl"), "newmtl Wood\nKd 0.5 0.25 0.125\n").IsEmpty());
	const FString File = ScratchText(TEXT("Panel.obj"), Box);
	TArray<UObject*> Others;
	UStaticMesh* First = ImportFile(File, &Others);
	ASSERT_NE(First, nullptr);
	// Just the material instance: the material gives a colour and no image, so there is no texture
	// to list.
	ASSERT_EQ(Others.Num(), 1);
	UObject* Material = Others[0];
	// The Kd numbers arrive unchanged as a linear colour, with alpha filled in as 1.
	EXPECT_TRUE(Cast<UMaterialInstanceConstant>(Material)->K2_GetVectorParameterValue(Parameter::BaseColor).Equals(FLinearColor(0.5f, 0.25f, 0.125f, 1.0f)));

	ScratchText(TEXT("box.mtl"), "newmtl Wood\nKd 1 1 1\n");
	// The added vertex is number 5, and the added face still falls under usemtl Wood. The count
	// goes from 2 triangles to 3, and the file's Z now runs from 0 to 300.
	ScratchText(TEXT("Panel.obj"), Box + "v 0 0 300\nf 1 2 5\n");
	// The packages are not unloaded before this, as the first mesh has to be there to be updated.
	UStaticMesh* Again = ImportFile(File, &Others);
	// Compares pointers: an equal mesh at another address would not be an update in place.
	ASSERT_EQ(Again, First);
	EXPECT_EQ(Again->GetNumTriangles(0), 3);
	EXPECT_NEAR(Again->GetBoundingBox().GetSize().Y, 300.0, 1e-3) << "OBJ's Z is the engine's Y";
	ASSERT_EQ(Others.Num(), 1);
	EXPECT_EQ(Others[0], Material) << "the material instance too";
	EXPECT_TRUE(Cast<UMaterialInstanceConstant>(Material)->K2_GetVectorParameterValue(Parameter::BaseColor).Equals(FLinearColor::White));
}

// Collects files that must be refused, some written here and some from the model package, then
// imports them in turn. Each must yield no mesh, log a line naming the file, and leave no static
// mesh behind under the name it would have had.
TEST_F(FInterchangeImportTest, FilesItCannotReadImportNothingAndSayWhy)
{
	TArray<uint8> Random;
	uint32 Seed = 777;
	// Noise from a fixed seed, so the bytes are the same on each run. The unsigned multiplication
	// wraps by definition, and the top byte of the state is taken.
	for (int32 Index = 0; Index < 100; ++Index) { Seed = Seed * 1664525u + 1013904223u; Random.Add(uint8(Seed >> 24)); }
	TArray<uint8> Glb;
	ASSERT_TRUE(FFileHelper::LoadFileToArray(Glb, *AssimpModelFile(TEXT("glTF2/BoxTextured-glTF-Binary/BoxTextured.glb"))));
	TArray<uint8> Obj;
	ASSERT_TRUE(FFileHelper::LoadFileToArray(Obj, *AssimpModelFile(TEXT("OBJ/box.obj"))));
	TArray<uint8> Png;
	ASSERT_TRUE(FFileHelper::LoadFileToArray(Png, *AssimpModelFile(TEXT("glTF2/BoxTextured-glTF/CesiumLogoFlat.png"))));
	const TArray<uint8> Empty;
	// A binary glTF states its total length in its header, so half of the bytes fall short of what
	// the file itself announces.
	const TArray<uint8> HalfGlb(Glb.GetData(), Glb.Num() / 2);
	struct FCase
	{
		FString File;
		// Text the log must contain, or null where just the general refusal message is checked.
		const TCHAR* Reason;
	};
	TArray<FCase> Cases;
	for (const TCHAR* Extension : {TEXT("gltf"), TEXT("glb"), TEXT("obj"), TEXT("fbx")})
	{
		Cases.Add({Scratch(FString::Printf(TEXT("Empty.%s"), Extension), Empty), TEXT("the file is empty")});
		Cases.Add({Scratch(FString::Printf(TEXT("Noise.%s"), Extension), Random), nullptr});
	}
	Cases.Add({Scratch(TEXT("Half.glb"), HalfGlb), TEXT("cut short")});
	// A file over the limit is refused unread (a sparse file: it takes no room on the disk).
	const FString Huge = Scratch(TEXT("Huge.glb"), Glb);
	// One byte over the limit: 1073741824 + 1. The file starts with the bytes of a good .glb, so
	// its size is what it has to be refused for.
	std::filesystem::resize_file(std::filesystem::path(Utf8(Huge)), static_cast<uintmax_t>(UInterchangeTranslatorBase::MaxImportFileBytes) + 1);
	Cases.Add({Huge, TEXT("files over 1073741824 bytes are not imported")});
	// Good files under the wrong extension. The extension chooses the translator, which then has
	// to judge the content itself.
	Cases.Add({Scratch(TEXT("Picture.fbx"), Png), TEXT("neither binary nor text FBX")});
	Cases.Add({Scratch(TEXT("Wavefront.fbx"), Obj), TEXT("neither binary nor text FBX")});
	Cases.Add({Scratch(TEXT("Wavefront.gltf"), Obj), TEXT("neither glTF JSON nor binary glTF")});
	// One triangle under 300 nested nodes: refused before the placed meshes are walked.
	std::string Nodes;
	for (int32 Depth = 0; Depth < 300; ++Depth)
	{
		// Node n has node n + 1 as its child, for n from 0 to 298, and node 299 holds the mesh.
		// The last entry has no comma after it, which keeps the JSON valid, so the depth is the
		// one fault.
		Nodes += Depth == 299 ? std::string("{\"mesh\": 0}") : "{\"children\": [" + std::to_string(Depth + 1) + "]},";
	}
	// The rest of the model is consistent: 3 points of 3 floats of 4 bytes are the 36 bytes that
	// the view and the buffer state.
	Cases.Add({ScratchText(TEXT("Deep.gltf"), R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}], "nodes": [)" + Nodes + R"(],
		"meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
		"accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3", "min": [0, 0, 0], "max": [1, 1, 0]}],
		"bufferViews": [{"buffer": 0, "byteLength": 36}],
		"buffers": [{"uri": "data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA", "byteLength": 36}]})"),
		TEXT("its nodes nest deeper than 256")});
	// Points and a line but no face, so there is no triangle to build a mesh from.
	Cases.Add({ScratchText(TEXT("Lines.obj"), "v 0 0 0\nv 1 0 0\nl 1 2\n"), nullptr});
	Cases.Add({ScratchText(TEXT("Prose.obj"), "There is nothing here but words.\n"), nullptr});
	// The package's broken glTF files: a node its own child, a buffer file that is not there, every
	// index past the points, a point at infinity, no scene, members of the wrong type.
	for (const TCHAR* Broken : {TEXT("glTF2/MissingBin/BoxTextured.gltf"), TEXT("glTF2/IndexOutOfRange/AllIndicesOutOfRange.gltf"),
			 TEXT("glTF2/TestNoRootNode/NoScene.gltf"), TEXT("glTF2/TestNoRootNode/SceneWithoutNodes.gltf"), TEXT("glTF2/wrongTypes/badArray.gltf"),
			 TEXT("glTF2/wrongTypes/badNumber.gltf"), TEXT("glTF2/SchemaFailures/sceneWrongType.gltf"), TEXT("glTF2/issue_3269/texcoord_crash.gltf")})
	{
		Cases.Add({AssimpModelFile(Broken), nullptr});
	}
	Cases.Add({AssimpModelFile(TEXT("glTF2/RecursiveNodes/RecursiveNodes.gltf")), TEXT("recursive reference")});
	Cases.Add({AssimpModelFile(TEXT("glTF2/BoxWithInfinites-glTF-Binary/BoxWithInfinites.glb")), TEXT("is not a number")});
	// The package's own invalid files: an empty OBJ and one whose faces name vertices it does not have.
	Cases.Add({AssimpModelFile(TEXT("invalid/empty.obj")), TEXT("the file is empty")});
	Cases.Add({AssimpModelFile(TEXT("invalid/malformed.obj")), TEXT("Invalid face index")});
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Utf8(Case.File));
		// A new capture for each file, so a message logged for an earlier one cannot satisfy the
		// checks.
		FLogCapture Log;
		EXPECT_EQ(ImportFile(Case.File), nullptr);
		EXPECT_TRUE(Log.Contains(FString::Printf(TEXT("Could not import %s: "), *FPaths::GetCleanFilename(Case.File))));
		if (Case.Reason) { EXPECT_TRUE(Log.Contains(Case.Reason)); }
		const FString Asset = FPaths::GetBaseFilename(Case.File);
		// Looks for the asset where ImportFile would have put it. A null result alone would not
		// show whether a half-made mesh had been left in the package.
		EXPECT_EQ(FindObject<UStaticMesh>(nullptr, *FString::Printf(TEXT("/Game/Imported/%s.%s"), *Asset, *Asset)), nullptr);
	}
	// The other invalid file of the package names a material nothing defines and has an empty face:
	// its five good faces import, as the engine's importer takes them, with the named slot.
	UStaticMesh* Tolerated = ImportFile(AssimpModelFile(TEXT("invalid/malformed2.obj")));
	ASSERT_NE(Tolerated, nullptr);
	// Five faces give ten triangles, so each is a quad split in two.
	EXPECT_EQ(Tolerated->GetNumTriangles(0), 10);
	EXPECT_EQ(SlotNames(Tolerated), TArray<FString>({TEXT("DefaultDoesNotExist")}));
	// So does the glTF box with one index past its points: its eleven other triangles.
	UStaticMesh* Partial = ImportFile(AssimpModelFile(TEXT("glTF2/IndexOutOfRange/IndexOutOfRange.gltf")));
	ASSERT_NE(Partial, nullptr);
	// The box has 12 triangles, and the one that uses the bad index is dropped: 12 - 1 = 11.
	EXPECT_EQ(FileTriangles(Partial), 11);
}

// Checks which files a model may pull in. A glTF buffer outside the model's folder makes the whole
// import fail, as there are no points without it, while an OBJ texture outside costs just the
// texture.
TEST_F(FInterchangeImportTest, FilesItNamesAreReadOnlyFromInsideItsFolder)
{
	// One triangle whose buffer is a file: beside the model it imports, outside the folder it is never read.
	const float Triangle[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
	// The nine floats as raw bytes, 9 * 4 = 36, the byteLength that the model below states.
	const TArray<uint8> Buffer(reinterpret_cast<const uint8*>(Triangle), sizeof(Triangle));
	// The URI is pasted into the JSON without escaping, so it must not contain quotes or
	// backslashes.
	auto Model = [](const char* Uri) {
		return std::string(R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 0}],
			"meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
			"accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3", "min": [0, 0, 0], "max": [1, 1, 0]}],
			"bufferViews": [{"buffer": 0, "byteLength": 36}], "buffers": [{"uri": ")") + Uri + R"(", "byteLength": 36}]})";
	};
	Scratch(TEXT("Inner/triangle.bin"), Buffer);
	// The same bytes as the buffer beside the model, one folder up. The file exists and would fit,
	// so its place is the reason to refuse it.
	Scratch(TEXT("secret.bin"), Buffer);
	// Shows that the model is sound when its buffer is in the folder; otherwise the refusals below
	// would prove nothing.
	UStaticMesh* Beside = ImportFile(ScratchText(TEXT("Inner/Beside.gltf"), Model("triangle.bin")));
	ASSERT_NE(Beside, nullptr);
	EXPECT_EQ(Beside->GetNumTriangles(0), 1);
	// One path climbs straight out, one is absolute, and one goes down before it climbs: from
	// Incoming/Inner, "Inner/../../secret.bin" ends at Incoming/secret.bin. Looking at the start
	// of the path would miss the last.
	for (const char* Uri : {"../secret.bin", "/etc/hostname", "Inner/../../secret.bin"})
	{
		SCOPED_TRACE(Uri);
		FLogCapture Log;
		EXPECT_EQ(ImportFile(ScratchText(TEXT("Inner/Escape.gltf"), Model(Uri))), nullptr);
		EXPECT_TRUE(Log.Contains(TEXT("Could not import Escape.gltf: ")));
	}

	// An image outside is left out with a warning; the mesh still imports with its slot.
	ScratchText(TEXT("Inner/outside.mtl"), "newmtl Paint\nmap_Kd ../../../../etc/hostname\n");
	const FString Obj = ScratchText(TEXT("Inner/Tri.obj"), "mtllib outside.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl Paint\nf 1 2 3\n");
	FLogCapture Warnings;
	UStaticMesh* Mesh = ImportFile(Obj);
	ASSERT_NE(Mesh, nullptr);
	EXPECT_EQ(SlotNames(Mesh), TArray<FString>({TEXT("Paint")}));
	// The slot and its instance are there, but the base colour switch is not on.
	EXPECT_EQ(MapOf(Mesh, 0, Parameter::BaseColorMap), nullptr);
	EXPECT_TRUE(Warnings.Contains(TEXT("is not a file inside the model's folder")));
}
