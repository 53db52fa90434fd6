// The USD files' factory on real packages written elsewhere: what each holds, how its slots are
// named and wired to the package's own textures, its collision, a re-import in place, and the
// files it refuses with the reason.
#include "UsdImportTestSupport.h"

#include <filesystem>

#include "Engine/Texture2D.h"
#include "Factories/MeshImportAssets.h"
#include "HAL/FileManager.h"
#include "Materials/MaterialInstanceConstant.h"
#include "Misc/FileHelper.h"
#include "PhysicsEngine/BodySetup.h"
#include "StaticMeshAttributes.h"
#include "TeskuTestHelpers.h"
#include "TestDataFiles.h"
#include "Testing/LogCapture.h"
#include "USDStageImportFactory.h"

namespace
{
	// Fixture for driving the factory from outside: a test picks or writes a file, passes it to
	// ImportFile, then reads the resulting mesh through MapOf and UsesSwitch, or the log when the
	// import is refused.
	class FUsdFactoryTest : public FUsdImportTest
	{
	protected:
		/** The file imported as the asset named after it in the folder; the other assets made land in Others. */
		UStaticMesh* ImportFile(const FString& File, const FString& Folder = TEXT("/Game/Imported"), TArray<UObject*>* Others = nullptr)
		{
			// The base name serves as both package and object name, so Incoming/Cubes.usdz becomes
			// /Game/Imported/Cubes.Cubes. Importing a file of the same name into the same folder
			// therefore aims at the same asset, which the re-import test depends on.
			const FString Name = FPaths::GetBaseFilename(File);
			// A new factory for each call keeps AdditionalImportedObjects down to what this one
			// import made.
			UUsdStageImportFactory* Factory = NewObject<UUsdStageImportFactory>();
			// Damaged and empty files come through here too, so this also expects the factory to
			// accept them at first; their refusal has to come from FactoryCreateFile. It is an
			// EXPECT because an ASSERT cannot return from a function that yields a value.
			EXPECT_TRUE(Factory->FactoryCanImport(File));
			bool bCancelled = false;
			UObject* Made = Factory->FactoryCreateFile(UStaticMesh::StaticClass(), CreatePackage(*(Folder / Name)), FName(*Name),
				RF_Public | RF_Standalone | RF_Transactional, File, nullptr, nullptr, bCancelled);
			if (Others) { *Others = Factory->AdditionalImportedObjects; }
			// Null covers both a refused import and a result that is no static mesh; the refusal
			// tests compare against it.
			return Cast<UStaticMesh>(Made);
		}

		// Writes the bytes below the project's Incoming folder and returns the full path. Name may
		// carry a subfolder, as Inner/inside.png does. A failed write is recorded as a test
		// failure, but the path is still returned.
		FString Scratch(const TCHAR* Name, const TArray<uint8>& Bytes) const
		{
			const FString Path = Project.Path() / TEXT("Incoming") / Name;
			EXPECT_TRUE(FFileHelper::SaveArrayToFile(Bytes, *Path));
			return Path;
		}

		// Null means either that the slot holds no material instance or that the parameter has no
		// texture. Slot is not range-checked, so callers pass an index below the slot count. A
		// texture found here may be inherited from the parent material, so it does not prove that
		// the slot reads it; UsesSwitch answers that.
		static UTexture* MapOf(const UStaticMesh* Mesh, int32 Slot, const TCHAR* Parameter)
		{
			const auto* Instance = Cast<UMaterialInstanceConstant>(Mesh->GetStaticMaterials()[Slot].MaterialInterface);
			return Instance ? Instance->K2_GetTextureParameterValue(Parameter) : nullptr;
		}
	};

	// What one package must give. Two sizes are kept because a turned box has a larger
	// axis-aligned bound than the vertices inside it: RoughnessTest is 259 cm deep by its bound
	// but 189.3 cm by its vertices.
	struct FPackageTruth
	{
		const TCHAR* File;
		int32 Triangles;
		int32 Slots;
		/**
		 * The package's own bound (its meshes' boxes placed by their transforms), in engine axes: USD's
		 * Z-up Y turns round, a Y-up stage's Y becomes Z.
		 */
		FVector BoundCm;
		/** The box of the mesh's vertices: the bound itself for these boxes, tighter where a box is placed turned. */
		FVector VerticesCm;
	};

	// True only when the slot has a material, that material knows the static switch belonging to
	// the map, and the switch is on. The switch name is derived from the map's parameter name.
	// Guid is there only because the call demands it.
	bool UsesSwitch(const UStaticMesh* Mesh, int32 Slot, const TCHAR* Map)
	{
		const UMaterialInterface* Material = Mesh->GetStaticMaterials()[Slot].MaterialInterface;
		bool bOn = false;
		FGuid Guid;
		return Material && Material->GetStaticSwitchParameterValue(FMaterialParameterInfo(FName(*UE::MeshImport::UseSwitchName(Map))), bOn, Guid) && bOn;
	}
}

// The loop imports each package and checks what they have in common. The parts after it load two
// of those meshes again by path, so they need the loop to have run first with the same folder.
TEST_F(FUsdFactoryTest, RealPackagesBecomeTheMeshTheyHoldWithTheirMaterialsAndTextures)
{
	const FPackageTruth Truths[] = {
		{TEXT("usd/BoxAnimated.usdz"), 254, 2, FVector(100, 100, 100), FVector(100, 100, 100)},
		// Curved strips placed turned: their vertices fill less of the package's bound than their boxes do.
		{TEXT("usd/RoughnessTest.usdz"), 504, 6, FVector(1331, 259, 523), FVector(1324.4, 189.3, 522.8)},
		{TEXT("usd/NormalsTextureBiasAndScale.usdz"), 36, 3, FVector(32, 32, 10), FVector(32, 32, 10)},
	};
	for (const FPackageTruth& Truth : Truths)
	{
		SCOPED_TRACE(Utf8(Truth.File));
		const FString File = UE::Testing::SharedTestDataFile(Truth.File);
		ASSERT_TRUE(FPaths::FileExists(File)) << "the shared test data are missing: " << Utf8(File);
		TArray<UObject*> Others;
		UStaticMesh* Mesh = ImportFile(File, TEXT("/Game/Imported"), &Others);
		ASSERT_NE(Mesh, nullptr);
		EXPECT_EQ(Utf8(Mesh->GetPathName()), Utf8(FString::Printf(TEXT("/Game/Imported/%s.%s"), *FPaths::GetBaseFilename(File), *FPaths::GetBaseFilename(File))));
		EXPECT_EQ(Mesh->GetNumTriangles(0), Truth.Triangles);
		ASSERT_EQ(Mesh->GetStaticMaterials().Num(), Truth.Slots);
		const FVector Size = Mesh->GetBoundingBox().GetSize();
		EXPECT_TRUE(Size.Equals(Truth.VerticesCm, 0.5)) << Utf8(Size.ToString());
		// The larger of the two sizes on each axis equals the bound only if the mesh does not
		// stick out of it. For RoughnessTest's Y, max(189.3, 259) is 259 and passes; a mesh 262 cm
		// deep would give 262 and fail.
		EXPECT_TRUE(Size.ComponentMax(Truth.BoundCm).Equals(Truth.BoundCm, 0.5)) << "inside the package's own bound";
		// Height must match the bound itself, not just stay inside it: RoughnessTest has 522.8
		// against 523, a difference of 0.2, which the tolerance of 0.5 allows.
		EXPECT_NEAR(Size.Z, Truth.BoundCm.Z, 0.5);
		// Every slot is a bound material of the package, with its own instance of the preview surface.
		TSet<FName> Names;
		for (const FStaticMaterial& Slot : Mesh->GetStaticMaterials())
		{
			Names.Add(Slot.MaterialSlotName);
			const auto* Instance = Cast<UMaterialInstanceConstant>(Slot.MaterialInterface);
			ASSERT_NE(Instance, nullptr) << Utf8(Slot.MaterialSlotName.ToString());
			// The instance takes its name from the slot, so the slot RNormals has MI_RNormals.
			EXPECT_EQ(Utf8(Instance->GetName()), "MI_" + Utf8(Slot.MaterialSlotName.ToString()));
			ASSERT_NE(Instance->Parent, nullptr);
			EXPECT_EQ(Utf8(Instance->Parent->GetPathName()), Utf8(UUsdStageImportFactory::PreviewSurfaceMaterial));
			EXPECT_TRUE(Others.Contains(Instance));
		}
		// The set drops repeated names, so two slots sharing a name would leave it smaller than
		// the slot count.
		EXPECT_EQ(Names.Num(), Truth.Slots) << "slot names are unique";
		// Collision as the USD importer makes it: a body setup that collides by the triangles.
		ASSERT_NE(Mesh->GetBodySetup(), nullptr);
		EXPECT_EQ(Mesh->GetBodySetup()->CollisionTraceFlag, CTF_UseComplexAsSimple);
		// No simple shapes are expected: with complex used as simple, the triangles themselves
		// answer collision queries.
		EXPECT_EQ(Mesh->GetBodySetup()->AggGeom.GetElementCount(), 0);
	}

	// The three normal-mapped cubes: each slot is named after its material and reads its own map from the package.
	UStaticMesh* Normals = LoadObject<UStaticMesh>(nullptr, TEXT("/Game/Imported/NormalsTextureBiasAndScale.NormalsTextureBiasAndScale"));
	ASSERT_NE(Normals, nullptr);
	TArray<FString> SlotNames;
	for (const FStaticMaterial& Slot : Normals->GetStaticMaterials()) { SlotNames.Add(Slot.MaterialSlotName.ToString()); }
	// Sorting makes the comparison independent of the order in which the slots were made.
	SlotNames.Sort();
	EXPECT_EQ(SlotNames, TArray<FString>({TEXT("RNormals"), TEXT("RNormalsReversedX0BiasZ"), TEXT("RNormalsReversedY")}));
	// Expected texture asset for each slot. Each cube has a different picture, so maps swapped
	// between slots would be noticed.
	const TMap<FString, FString> MapOfSlot = {{TEXT("RNormals"), TEXT("T_r_normal_map")},
		{TEXT("RNormalsReversedX0BiasZ"), TEXT("T_r_normal_map_reversed_x_0_bias_z")}, {TEXT("RNormalsReversedY"), TEXT("T_r_normal_map_reversed_y")}};
	for (int32 Slot = 0; Slot < Normals->GetStaticMaterials().Num(); ++Slot)
	{
		const FString Name = Normals->GetStaticMaterials()[Slot].MaterialSlotName.ToString();
		const UTexture2D* Map = Cast<UTexture2D>(MapOf(Normals, Slot, UE::MeshImport::SurfaceParameter::NormalMap));
		ASSERT_NE(Map, nullptr) << Utf8(Name);
		EXPECT_EQ(Utf8(Map->GetPathName()), Utf8(FString::Printf(TEXT("/Game/Imported/%s.%s"), *MapOfSlot[Name], *MapOfSlot[Name])));
		// A normal map stores directions, not colours, so it needs the normal map compression and
		// must be read without the sRGB curve, which would bend the vectors.
		EXPECT_EQ(Map->CompressionSettings, TC_Normalmap);
		EXPECT_FALSE(Map->SRGB);
		EXPECT_GT(Map->Source.GetSizeX(), 1) << "the pixels are the package's image";
		EXPECT_TRUE(UsesSwitch(Normals, Slot, UE::MeshImport::SurfaceParameter::NormalMap));
		EXPECT_FALSE(UsesSwitch(Normals, Slot, UE::MeshImport::SurfaceParameter::BaseColorMap)) << "a constant diffuse colour reads no map";
		// The cast cannot give null here: MapOf makes the same cast on the same slot, and the
		// assertion on Map has already passed.
		const auto* Instance = Cast<UMaterialInstanceConstant>(Normals->GetStaticMaterials()[Slot].MaterialInterface);
		// The constant diffuse colour has to arrive as the BaseColor parameter, since no map
		// supplies it.
		EXPECT_TRUE(Instance->K2_GetVectorParameterValue(UE::MeshImport::SurfaceParameter::BaseColor).Equals(FLinearColor(0.486275f, 0.486275f, 0.486275f, 1.0f), 1e-4f));
		EXPECT_NEAR(Instance->K2_GetScalarParameterValue(UE::MeshImport::SurfaceParameter::Roughness), 1.0f, 1e-5f);
	}
	// The roughness test's maps come from its package too: a PNG and a TGA.
	UStaticMesh* Rough = LoadObject<UStaticMesh>(nullptr, TEXT("/Game/Imported/RoughnessTest.RoughnessTest"));
	ASSERT_NE(Rough, nullptr);
	// Counts pairs of slot and map, not slots. One is enough, because the test does not fix which
	// slot reads which picture.
	int32 Mapped = 0;
	for (int32 Slot = 0; Slot < Rough->GetStaticMaterials().Num(); ++Slot)
	{
		for (const TCHAR* Parameter : {UE::MeshImport::SurfaceParameter::RoughnessMap, UE::MeshImport::SurfaceParameter::BaseColorMap,
				 UE::MeshImport::SurfaceParameter::MetallicMap})
		{
			const UTexture* Map = MapOf(Rough, Slot, Parameter);
			// Both conditions are needed: a texture whose switch is off is not read by the
			// material, and the path check ties it to a picture from this package.
			if (UsesSwitch(Rough, Slot, Parameter) && Map) { Mapped += Map->GetPathName().StartsWith(TEXT("/Game/Imported/T_roughness")) ? 1 : 0; }
		}
	}
	EXPECT_GT(Mapped, 0) << "some slot reads the package's roughness textures";
}

// Each authored value is chosen so that a computed, default or unconverted one would differ from
// it and fail.
TEST_F(FUsdFactoryTest, UvSetsNormalsAndDisplayColoursComeFromTheLayer)
{
	// The vertex primvars list eight values, one for each corner of the box. In st1 only the last
	// corner differs from (0.5, 0.5), a value that stays the same when V is turned round, so that
	// corner alone shows the flip.
	const std::string Layer = "#usda 1.0\n(\n    upAxis = \"Z\"\n    metersPerUnit = 1\n)\n" +
		UsdBoxMesh("Box", 0, 0, 0, 1, 1, 1,
			"    texCoord2f[] primvars:st = [(0, 0), (1, 0), (1, 1), (0, 1), (0, 0), (1, 0), (1, 1), (0, 1)] (interpolation = \"vertex\")\n"
			"    texCoord2f[] primvars:st1 = [(0.5, 0.5), (0.5, 0.5), (0.5, 0.5), (0.5, 0.5), (0.5, 0.5), (0.5, 0.5), (0.5, 0.5), (0.25, 0.75)] (interpolation = \"vertex\")\n"
			"    color3f[] primvars:displayColor = [(1, 0, 0)] (interpolation = \"constant\")\n"
			// One leaning normal everywhere, which no box would be given were they computed.
			"    normal3f[] normals = [(0.6, 0, 0.8), (0.6, 0, 0.8), (0.6, 0, 0.8), (0.6, 0, 0.8), (0.6, 0, 0.8), (0.6, 0, 0.8), (0.6, 0, 0.8), (0.6, 0, 0.8)] (interpolation = \"vertex\")\n");
	const FString File = WriteUsdFixture(Project.Path(), TEXT("painted"), Layer, EUsdFixtureForm::Text);
	UStaticMesh* Mesh = ImportFile(File);
	ASSERT_NE(Mesh, nullptr);
	// One unit is one metre here, so a box of side 1 measures 100 cm.
	EXPECT_TRUE(Mesh->GetBoundingBox().GetSize().Equals(FVector(100, 100, 100), 1e-3));
	const FMeshDescription* Description = Mesh->GetMeshDescription(0);
	ASSERT_NE(Description, nullptr);
	FStaticMeshConstAttributes Attributes(*Description);
	EXPECT_EQ(Attributes.GetVertexInstanceUVs().GetNumChannels(), 2);
	bool bSecondSet = false;
	for (const FVertexInstanceID Instance : Description->VertexInstances().GetElementIDs())
	{
		// Authored (0.25, 0.75) becomes (0.25, 1 - 0.75) = (0.25, 0.25). Only the instances at one
		// corner carry it, so the results are gathered with |= and checked after the loop.
		bSecondSet |= Attributes.GetVertexInstanceUVs().Get(Instance, 1).Equals(FVector2f(0.25f, 0.25f), 1e-5f);
		// The single constant colour must reach every vertex instance. color3f has no alpha, so 1
		// is expected for it.
		EXPECT_TRUE(FVector4f(Attributes.GetVertexInstanceColors()[Instance]).Equals(FVector4f(1, 0, 0, 1), 1e-5f));
		// The normal is of unit length (0.36 + 0.64 = 1) and has no Y part, so turning Y round for
		// the engine leaves it as authored.
		EXPECT_TRUE(Attributes.GetVertexInstanceNormals()[Instance].Equals(FVector3f(0.6f, 0.0f, 0.8f), 1e-4f)) << Utf8(Attributes.GetVertexInstanceNormals()[Instance].ToString());
	}
	EXPECT_TRUE(bSecondSet) << "the second UV set lands in channel 1, V turned down";
	EXPECT_EQ(Utf8(Mesh->GetStaticMaterials()[0].MaterialSlotName.ToString()), "Material") << "faces bound to no material";
	EXPECT_EQ(Mesh->GetStaticMaterials()[0].MaterialInterface, nullptr);
}

TEST_F(FUsdFactoryTest, ALayersTexturesAreReadOnlyFromInsideItsFolder)
{
	// One picture beside the layer, the same picture one folder up, and one by an absolute path.
	TArray<uint8> Png;
	ASSERT_TRUE(FFileHelper::LoadFileToArray(Png, *UE::Testing::AssimpModelFile(TEXT("glTF2/BoxTextured-glTF/CesiumLogoFlat.png"))));
	// All the pictures exist on disk and hold the same bytes, so a map that stays unset can only
	// be due to where its file lies, not to a missing or unreadable picture.
	Scratch(TEXT("Inner/inside.png"), Png);
	Scratch(TEXT("outside.png"), Png);
	const FString Absolute = Scratch(TEXT("absolute.png"), Png);
	// Writes one texture shader prim as text. Name and Output must match the connection paths in
	// the Surface shader below, such as Colour.outputs:rgb.
	auto Texture = [](const char* Name, const std::string& File, const char* Output) {
		return std::string("            def Shader \"") + Name + "\"\n            {\n                uniform token info:id = \"UsdUVTexture\"\n"
			"                asset inputs:file = @" + File + "@\n                float3 outputs:" + Output + "\n            }\n";
	};
	const std::string Layer = "#usda 1.0\n(\n    upAxis = \"Z\"\n    metersPerUnit = 1\n)\ndef Xform \"World\"\n{\n"
		"    def Material \"Paint\"\n    {\n        token outputs:surface.connect = </World/Paint/Surface.outputs:surface>\n"
		"        def Shader \"Surface\"\n        {\n            uniform token info:id = \"UsdPreviewSurface\"\n"
		"            color3f inputs:diffuseColor.connect = </World/Paint/Colour.outputs:rgb>\n"
		"            normal3f inputs:normal.connect = </World/Paint/Bumps.outputs:rgb>\n"
		"            float inputs:occlusion.connect = </World/Paint/Shade.outputs:r>\n"
		"            token outputs:surface\n        }\n" +
		Texture("Colour", "inside.png", "rgb") + Texture("Bumps", "../outside.png", "rgb") + Texture("Shade", Utf8(Absolute), "r") + "    }\n" +
		UsdBoxMesh("Box", 0, 0, 0, 1, 1, 1, "    rel material:binding = </World/Paint>\n") + "}\n";
	// The layer sits in Incoming/Inner, which makes that its folder: inside.png is next to it,
	// while ../outside.png is in Incoming.
	const FString File = WriteUsdFixture(Project.Path() / TEXT("Incoming/Inner"), TEXT("Painted"), Layer, EUsdFixtureForm::Text);
	ASSERT_FALSE(File.IsEmpty());

	// The capture has to exist before the import, since the refusals are checked by their log
	// lines.
	FLogCapture Log;
	TArray<UObject*> Others;
	UStaticMesh* Mesh = ImportFile(File, TEXT("/Game/Imported"), &Others);
	ASSERT_NE(Mesh, nullptr) << "the mesh imports without what it may not read";
	ASSERT_EQ(Mesh->GetStaticMaterials().Num(), 1);
	EXPECT_EQ(Utf8(Mesh->GetStaticMaterials()[0].MaterialSlotName.ToString()), "Paint");
	const UTexture* Colour = MapOf(Mesh, 0, UE::MeshImport::SurfaceParameter::BaseColorMap);
	ASSERT_NE(Colour, nullptr);
	EXPECT_EQ(Utf8(Colour->GetPathName()), "/Game/Imported/T_inside.T_inside");
	EXPECT_TRUE(UsesSwitch(Mesh, 0, UE::MeshImport::SurfaceParameter::BaseColorMap));
	EXPECT_FALSE(UsesSwitch(Mesh, 0, UE::MeshImport::SurfaceParameter::NormalMap)) << "the picture one folder up is not read";
	EXPECT_FALSE(UsesSwitch(Mesh, 0, UE::MeshImport::SurfaceParameter::OcclusionMap)) << "nor the one by an absolute path";
	int32 Textures = 0;
	for (const UObject* Other : Others) { Textures += Other->IsA<UTexture2D>() ? 1 : 0; }
	// Others also holds the material instance, so only textures are counted; the two refused
	// pictures must leave no asset behind.
	EXPECT_EQ(Textures, 1);
	// The message quotes the path as the layer wrote it, not a resolved one.
	EXPECT_TRUE(Log.Contains(TEXT("../outside.png is not inside the file's package or folder")));
	EXPECT_TRUE(Log.Contains(Absolute + TEXT(" is not inside the file's package or folder")));
}

TEST_F(FUsdFactoryTest, AReimportUpdatesTheMeshInPlaceAndKeepsTheMaterialOfASlotThatSurvives)
{
	const FString Source = UE::Testing::SharedTestDataFile(TEXT("usd/NormalsTextureBiasAndScale.usdz"));
	TArray<uint8> Bytes;
	ASSERT_TRUE(FFileHelper::LoadFileToArray(Bytes, *Source));
	// The copy has a name of its own, so the asset is Cubes and does not meet the one another test
	// makes from the same package.
	const FString File = Scratch(TEXT("Cubes.usdz"), Bytes);
	UStaticMesh* First = ImportFile(File);
	ASSERT_NE(First, nullptr);
	UMaterialInterface* Chosen = LoadObject<UMaterialInterface>(nullptr, TEXT("/Engine/EngineMaterials/DefaultMaterial.DefaultMaterial"));
	// Slot 1 now holds a material the import did not make, while slot 0 keeps its imported
	// instance. The second import must treat both rightly.
	First->GetStaticMaterials()[1].MaterialInterface = Chosen;
	UMaterialInterface* Instance = First->GetStaticMaterials()[0].MaterialInterface;

	TArray<UObject*> Others;
	UStaticMesh* Again = ImportFile(File, TEXT("/Game/Imported"), &Others);
	// The same object, not merely an equal one, so references to the mesh elsewhere stay valid.
	ASSERT_EQ(Again, First);
	// Still 36 triangles: geometry added to the old instead of replacing it would give 72.
	EXPECT_EQ(Again->GetNumTriangles(0), 36);
	EXPECT_EQ(Again->GetStaticMaterials()[1].MaterialInterface, Chosen) << "what the user gave a slot stays";
	EXPECT_EQ(Again->GetStaticMaterials()[0].MaterialInterface, Instance) << "the instance is imported into";
	EXPECT_TRUE(Others.Contains(Instance));
	// Not finding a second, renamed mesh is the expected result, so the load flags keep the miss
	// out of the log.
	EXPECT_EQ(LoadObject<UStaticMesh>(nullptr, TEXT("/Game/Imported/Cubes_2.Cubes_2"), nullptr, LOAD_NoWarn | LOAD_Quiet), nullptr);
}

TEST_F(FUsdFactoryTest, FilesThatAreNotUsdOrHoldNoMeshImportNothingAndSayWhy)
{
	TArray<uint8> Real;
	ASSERT_TRUE(FFileHelper::LoadFileToArray(Real, *UE::Testing::SharedTestDataFile(TEXT("usd/RoughnessTest.usdz"))));
	TArray<uint8> Random;
	uint32 Seed = 12345;
	// A small generator with a fixed seed gives the same noise on each run. The unsigned product
	// wraps on purpose, and the top byte is taken because the low bits of such a generator repeat
	// quickly.
	for (int32 Index = 0; Index < 100; ++Index) { Seed = Seed * 1664525u + 1013904223u; Random.Add(uint8(Seed >> 24)); }
	const TArray<uint8> Empty;
	// A usdz is a zip archive, whose directory stands at the end, so the first half begins like a
	// real package but has lost its table of contents.
	const TArray<uint8> Half(Real.GetData(), Real.Num() / 2);
	const std::string Text = "21 bytes of plain txt";
	const TArray<uint8> Words(reinterpret_cast<const uint8*>(Text.data()), int32(Text.size()));
	// A well-formed layer, unlike the others: it can be read in full and is refused only because
	// it holds no mesh.
	const std::string NoMesh = "#usda 1.0\ndef Xform \"World\"\n{\n}\n";
	const TArray<uint8> Bare(reinterpret_cast<const uint8*>(NoMesh.data()), int32(NoMesh.size()));
	// Bytes is a reference, so the arrays above must outlive the table. A null Reason means that
	// only the start of the message is checked.
	struct FCase
	{
		const TCHAR* Name;
		const TArray<uint8>& Bytes;
		const TCHAR* Reason;
	};
	const FCase Cases[] = {
		{TEXT("Empty.usdz"), Empty, TEXT("the file is empty")},
		{TEXT("Empty.usd"), Empty, TEXT("the file is empty")},
		{TEXT("Noise.usdz"), Random, nullptr},
		{TEXT("Noise.usda"), Random, nullptr},
		{TEXT("Noise.usdc"), Random, nullptr},
		{TEXT("Noise.usd"), Random, nullptr},
		{TEXT("Words.usdz"), Words, nullptr},
		{TEXT("Half.usdz"), Half, nullptr},
		{TEXT("Bare.usda"), Bare, TEXT("no visible mesh")},
	};
	// A package over the limit is refused unread (a sparse file: it takes no room on the disk).
	const FString Huge = Scratch(TEXT("Huge.usdz"), Real);
	// One byte over the limit is the smallest size that must be refused. The file still begins
	// with a real package, so its size is the only thing against it.
	std::filesystem::resize_file(std::filesystem::path(Utf8(Huge)), static_cast<uintmax_t>(UUsdStageImportFactory::MaxImportFileBytes) + 1);
	{
		// The inner scope ends this capture before the loop opens its own.
		FLogCapture Log;
		EXPECT_EQ(ImportFile(Huge), nullptr);
		EXPECT_TRUE(Log.Contains(TEXT("Could not import Huge.usdz: the file is 2147483649 bytes; files over 2147483648 bytes are not imported.")));
	}
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Utf8(Case.Name));
		FLogCapture Log;
		EXPECT_EQ(ImportFile(Scratch(Case.Name, Case.Bytes)), nullptr);
		EXPECT_TRUE(Log.Contains(FString::Printf(TEXT("Could not import %s: "), Case.Name)));
		if (Case.Reason) { EXPECT_TRUE(Log.Contains(Case.Reason)); }
		const FString Asset = FPaths::GetBaseFilename(Case.Name);
		// ImportFile creates the package before the factory runs, so the package may exist; what
		// must not be left in memory is a mesh inside it.
		EXPECT_EQ(FindObject<UStaticMesh>(nullptr, *FString::Printf(TEXT("/Game/Imported/%s.%s"), *Asset, *Asset)), nullptr);
	}
}
