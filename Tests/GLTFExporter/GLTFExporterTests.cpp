// The glTF exporter: a built static mesh written as GLB in glTF's axes, units and winding, its
// materials from the proxy materials in slot order, the options that change the file, the test
// switches that make it fail, warn or write nothing, and a large mesh written while the loop runs.
#include "Async/Async.h"
#include "Engine/StaticMesh.h"
#include "Engine/Texture2D.h"
#include "Exporters/GLTFExporter.h"
#include "Materials/MaterialInstanceConstant.h"
#include "Misc/FileHelper.h"
#include "Misc/ITransaction.h"
#include "Misc/Paths.h"
#include "Options/GLTFExportOptions.h"
#include "StaticMeshAttributes.h"
#include "StaticMeshCompiler.h"
#include "StaticMeshOperations.h"
#include "StaticMeshTestMeshes.h"
#include "TempFolder.h"
#include "TestGlbFile.h"
#include "Testing/EngineLoopTesting.h"
#include "Testing/GLTFExporterTesting.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PathsTesting.h"
#include "UObject/Package.h"
#include "Utilities/GLTFProxyMaterialUtilities.h"

namespace
{
	// Gives each test a temporary project folder, fresh options and cleared exporter switches. A
	// test usually goes from BuiltMesh through Export to FTestGlbFile::Parse, then reads vertex
	// data with Attribute.
	class FGltfExporterTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			UE::Testing::SetProjectDir(Project.Path());
			// The switches are global, so they are cleared on both sides of a test: an ASSERT that
			// ends a test halfway would otherwise leave them set for the next one.
			UE::GLTFExporter::Testing::ResetBehaviour();
			Options = NewObject<UGLTFExportOptions>(GetTransientPackage());
		}

		void TearDown() override
		{
			UE::GLTFExporter::Testing::ResetBehaviour();
			// BuiltMesh uses the same package path and object name every time and marks the mesh
			// RF_Standalone, so what one test built has to go before the next one builds.
			UE::Testing::UnloadPackages();
			UE::Testing::ResetProjectDir();
		}

		// Makes LOD 0 from the description and builds it. The description is taken by value so
		// callers can move theirs in. The build may still be compiling when this returns; a test
		// that depends on the finished mesh waits for the compiling manager, as the large mesh
		// test does.
		static UStaticMesh* BuiltMesh(FMeshDescription Description, const TArray<FStaticMaterial>& Slots)
		{
			UStaticMesh* Mesh = NewObject<UStaticMesh>(CreatePackage(TEXT("/Game/GltfTest/SM_Test")), TEXT("SM_Test"), RF_Public | RF_Standalone);
			*Mesh->CreateMeshDescription(0) = MoveTemp(Description);
			// The slots have to be in place before the build, which finds each polygon group's
			// slot by its imported name, not by its position.
			Mesh->SetStaticMaterials(Slots);
			Mesh->CommitMeshDescription(0);
			Mesh->Build(true);
			return Mesh;
		}

		/** Exports into the temporary folder and reads the file back; empty bytes when nothing was written. */
		bool Export(UObject* Object, TArray<uint8>& OutBytes, FGLTFExportMessages& OutMessages, const TCHAR* FileName = TEXT("out.glb"))
		{
			const FString Path = Project / FileName;
			const bool bDone = UGLTFExporter::ExportToGLTF(Object, Path, Options, TSet<AActor*>(), OutMessages);
			// Cleared first so that a failed load reads as no bytes. Empty bytes can therefore
			// mean a missing file or an empty one; tests that need the difference also ask
			// FPaths::FileExists.
			OutBytes.Reset();
			FFileHelper::LoadFileToArray(OutBytes, *Path);
			return bDone;
		}

		// Dereferences the new material at once, so it must not be called while the
		// bProxyMaterials switch is off, when creation returns null.
		static UMaterialInstanceConstant* Proxy(const TCHAR* Name, const FLinearColor& BaseColor)
		{
			UMaterialInstanceConstant* Material = FGLTFProxyMaterialUtilities::CreateProxyMaterial(EGLTFJsonShadingModel::Default, GetTransientPackage(), Name);
			FGLTFProxyMaterialUtilities::SetParameterValue(*Material, FMaterialParameterInfo(TEXT("Base Color Factor")), BaseColor);
			return Material;
		}

		// Follows the chain mesh 0, primitive, attribute name, accessor index, and returns the
		// accessor's values as one flat array: three floats per vertex for POSITION and NORMAL,
		// two for TEXCOORD_0.
		static TArray<float> Attribute(const FTestGlbFile& File, int32 Primitive, const TCHAR* Name)
		{
			const TSharedPtr<FJsonObject> Mesh = File.Element(TEXT("meshes"), 0);
			const TSharedPtr<FJsonObject> Prim = Mesh->GetArrayField(TEXT("primitives"))[Primitive]->AsObject();
			return File.Floats((int32)Prim->GetObjectField(TEXT("attributes"))->GetNumberField(Name));
		}

		// Serves both as the project directory and as the place where Export puts its files.
		FTempFolder Project;
		// Export passes this object on every call, so a test changes the options here before it
		// exports.
		UGLTFExportOptions* Options = nullptr;
	};

	/** One triangle, 1 m forward, 2 m right and 3 m up of the origin, facing the origin in the engine's winding. */
	FMeshDescription AsymmetricTriangle()
	{
		FMeshDescription Mesh;
		FStaticMeshAttributes Attributes(Mesh);
		// The attribute arrays must be registered before any vertex is made or any value is set.
		Attributes.Register();
		const FPolygonGroupID Group = UE::Testing::AddSlot(Mesh, TEXT("Only"));
		// The three lengths differ, so a swapped axis, a wrong sign or a wrong scale each gives
		// different numbers.
		const FVector3f Corners[3] = {FVector3f(100, 0, 0), FVector3f(0, 200, 0), FVector3f(0, 0, 300)};
		const FVector2f Uvs[3] = {FVector2f(0.1f, 0.2f), FVector2f(0.9f, 0.2f), FVector2f(0.5f, 0.8f)};
		TArray<FVertexInstanceID> Instances;
		for (int32 Corner = 0; Corner < 3; ++Corner)
		{
			const FVertexID Vertex = Mesh.CreateVertex();
			Attributes.GetVertexPositions()[Vertex] = Corners[Corner];
			const FVertexInstanceID Instance = Mesh.CreateVertexInstance(Vertex);
			// The corners lie in the plane x/100 + y/200 + z/300 = 1, whose normal is along (6, 3,
			// 2) with length sqrt(36 + 9 + 4) = 7. It is negated to face the origin.
			Attributes.GetVertexInstanceNormals()[Instance] = FVector3f(-6, -3, -2) / 7.0f;
			Attributes.GetVertexInstanceUVs()[Instance] = Uvs[Corner];
			Instances.Add(Instance);
		}
		Mesh.CreateTriangle(Group, Instances);
		return Mesh;
	}
}

TEST_F(FGltfExporterTest, AnAsymmetricTriangleIsWrittenInGltfAxesMetresAndWindingAsWorkedOutByHand)
{
	UStaticMesh* Mesh = BuiltMesh(AsymmetricTriangle(), {FStaticMaterial(Proxy(TEXT("Only"), FLinearColor::White), TEXT("Only"))});
	TArray<uint8> Bytes;
	FGLTFExportMessages Messages;
	ASSERT_TRUE(Export(Mesh, Bytes, Messages));
	FTestGlbFile::KeepForValidator(Bytes);
	const FTestGlbFile File = FTestGlbFile::Parse(Bytes);
	ASSERT_TRUE(File.Error.IsEmpty()) << File.Error.ToUtf8();
	EXPECT_EQ(File.Version, 2u);
	// The GLB header carries the length of the whole file, header and chunks included, so it must
	// equal the number of bytes read. The container version above and the asset version below are
	// separate fields.
	EXPECT_EQ(File.DeclaredLength, (uint32)Bytes.Num());
	EXPECT_EQ(File.Json->GetObjectField(TEXT("asset"))->GetStringField(TEXT("version")), TEXT("2.0"));

	// Engine (X forward, Y right, Z up, cm) to glTF (X left, Y up, Z forward, m): (x, y, z) -> (-y, z, x) / 100.
	const TArray<float> Positions = Attribute(File, 0, TEXT("POSITION"));
	// Corner by corner: (100, 0, 0) gives (0, 0, 1), (0, 200, 0) gives (-2, 0, 0) and (0, 0, 300)
	// gives (0, 3, 0).
	const TArray<float> Expected = {0, 0, 1, -2, 0, 0, 0, 3, 0};
	// Stops the test on a wrong count, because the loop below indexes both arrays.
	ASSERT_EQ(Positions.Num(), Expected.Num());
	for (int32 Index = 0; Index < Expected.Num(); ++Index) { EXPECT_NEAR(Positions[Index], Expected[Index], 1e-6) << Index; }
	// The engine normal (-6, -3, -2) / 7 becomes (3, -2, -6) / 7.
	const TArray<float> Normals = Attribute(File, 0, TEXT("NORMAL"));
	ASSERT_EQ(Normals.Num(), 9);
	for (int32 Corner = 0; Corner < 3; ++Corner)
	{
		EXPECT_NEAR(Normals[Corner * 3 + 0], 3.0f / 7.0f, 1e-5);
		EXPECT_NEAR(Normals[Corner * 3 + 1], -2.0f / 7.0f, 1e-5);
		EXPECT_NEAR(Normals[Corner * 3 + 2], -6.0f / 7.0f, 1e-5);
	}
	// Same corner order: (b - a) x (c - a) = (-2, 0, -1) x (0, 3, -1) = (3, -2, -6), counter-clockwise facing the normal.
	const TSharedPtr<FJsonObject> Primitive = File.Element(TEXT("meshes"), 0)->GetArrayField(TEXT("primitives"))[0]->AsObject();
	// The axis map has determinant -1, and this mirroring alone turns the engine's winding into
	// glTF's counter-clockwise one. Swapping indices as well would turn the triangles inside out.
	EXPECT_EQ(File.Indices((int32)Primitive->GetNumberField(TEXT("indices"))), (TArray<uint32>{0, 1, 2}));
	// Compared exactly and in the input's own values: a flip of V to 1 - V would show here.
	EXPECT_EQ(Attribute(File, 0, TEXT("TEXCOORD_0")), (TArray<float>{0.1f, 0.2f, 0.9f, 0.2f, 0.5f, 0.8f}));

	const TSharedPtr<FJsonObject> Accessor = File.Element(TEXT("accessors"), (int32)Primitive->GetObjectField(TEXT("attributes"))->GetNumberField(TEXT("POSITION")));
	const TArray<TSharedPtr<FJsonValue>> Min = Accessor->GetArrayField(TEXT("min"));
	const TArray<TSharedPtr<FJsonValue>> Max = Accessor->GetArrayField(TEXT("max"));
	// Unlike the positions above, the bounds get no tolerance. Over the three corners X runs from
	// -2 to 0, Y from 0 to 3 and Z from 0 to 1.
	EXPECT_EQ(Min[0]->AsNumber(), (double)-2.0f);
	EXPECT_EQ(Max[1]->AsNumber(), (double)3.0f);
	EXPECT_EQ(Max[2]->AsNumber(), (double)1.0f);
	EXPECT_EQ(Min[1]->AsNumber(), 0.0);
}

TEST_F(FGltfExporterTest, EachSectionIsAPrimitiveAndEachSlotAMaterialInSlotOrderFromItsProxy)
{
	FMeshDescription Two;
	// The target needs its attributes registered before anything is appended to it.
	FStaticMeshAttributes(Two).Register();
	FAppendSettings Append;
	FStaticMeshOperations::AppendMeshDescription(UE::Testing::MakeBox(FVector3f(0, 0, 0), FVector3f(100, 50, 20), TEXT("Body")), Two, Append);
	FStaticMeshOperations::AppendMeshDescription(UE::Testing::MakeBox(FVector3f(0, 0, 20), FVector3f(10, 10, 60), TEXT("Trim")), Two, Append);
	// The slots are listed Trim first while the groups were appended Body first, so section and
	// slot numbers disagree. A writer that used the section number as the material index would
	// fail below.
	UStaticMesh* Mesh = BuiltMesh(MoveTemp(Two), {FStaticMaterial(Proxy(TEXT("TrimProxy"), FLinearColor(0.25f, 0.5f, 0.75f, 1.0f)), TEXT("trim"), TEXT("Trim")),
		FStaticMaterial(Proxy(TEXT("BodyProxy"), FLinearColor::White), TEXT("body"), TEXT("Body"))});
	Options->TextureImageFormat = EGLTFTextureImageFormat::None;
	TArray<uint8> Bytes;
	FGLTFExportMessages Messages;
	ASSERT_TRUE(Export(Mesh, Bytes, Messages));
	FTestGlbFile::KeepForValidator(Bytes);
	const FTestGlbFile File = FTestGlbFile::Parse(Bytes);
	ASSERT_TRUE(File.Error.IsEmpty()) << File.Error.ToUtf8();

	const TArray<TSharedPtr<FJsonValue>> Materials = File.Array(TEXT("materials"));
	ASSERT_EQ(Materials.Num(), 2);
	// The name comes from the mesh's slot, not from the proxy material, which is called TrimProxy.
	EXPECT_EQ(Materials[0]->AsObject()->GetStringField(TEXT("name")), TEXT("trim"));
	EXPECT_EQ(Materials[1]->AsObject()->GetStringField(TEXT("name")), TEXT("body"));
	const TArray<TSharedPtr<FJsonValue>> Factor = Materials[0]->AsObject()->GetObjectField(TEXT("pbrMetallicRoughness"))->GetArrayField(TEXT("baseColorFactor"));
	// 0.75 has an exact binary form, so it survives the trip through JSON and can be compared
	// without a tolerance.
	EXPECT_EQ(Factor[2]->AsNumber(), 0.75);
	EXPECT_EQ(File.Array(TEXT("images")).Num(), 0);
	EXPECT_TRUE(Messages.Errors.IsEmpty());

	// The groups' sections in group order, each drawn with the slot it was imported under.
	const TArray<TSharedPtr<FJsonValue>> Primitives = File.Element(TEXT("meshes"), 0)->GetArrayField(TEXT("primitives"));
	ASSERT_EQ(Primitives.Num(), 2);
	// The first primitive is the Body group, whose slot is second in the list, hence 1; Trim gets
	// 0.
	EXPECT_EQ(Primitives[0]->AsObject()->GetNumberField(TEXT("material")), 1);
	EXPECT_EQ(Primitives[1]->AsObject()->GetNumberField(TEXT("material")), 0);
	for (int32 PrimitiveIndex = 0; PrimitiveIndex < 2; ++PrimitiveIndex)
	{
		const TArray<float> Positions = Attribute(File, PrimitiveIndex, TEXT("POSITION"));
		const TArray<float> Normals = Attribute(File, PrimitiveIndex, TEXT("NORMAL"));
		const TArray<uint32> Indices = File.Indices((int32)Primitives[PrimitiveIndex]->AsObject()->GetNumberField(TEXT("indices")));
		// Six faces of two triangles with three corners each: 6 * 2 * 3 = 36.
		ASSERT_EQ(Indices.Num(), 36);
		for (int32 Corner = 0; Corner < Indices.Num(); Corner += 3)
		{
			auto At = [&](int32 Index) { return FVector3f(Positions[Index * 3], Positions[Index * 3 + 1], Positions[Index * 3 + 2]); };
			// The geometric normal from the corner order (^ is the cross product, | below the dot
			// product). An inside-out triangle gives about -1, and a degenerate one gives 0
			// through GetSafeNormal, so both fail the 0.99 limit.
			const FVector3f Winding = ((At(Indices[Corner + 1]) - At(Indices[Corner])) ^ (At(Indices[Corner + 2]) - At(Indices[Corner]))).GetSafeNormal();
			const uint32 First = Indices[Corner];
			const FVector3f Normal(Normals[First * 3], Normals[First * 3 + 1], Normals[First * 3 + 2]);
			EXPECT_GT(Winding | Normal, 0.99f) << "triangle " << Corner / 3 << " of primitive " << PrimitiveIndex;
			EXPECT_NEAR(Normal.Size(), 1.0f, 1e-5);
		}
	}
}

TEST_F(FGltfExporterTest, OptionsThatChangeTheFileAreHonoured)
{
	FMeshDescription Box = UE::Testing::MakeBox(FVector3f(0, 0, 0), FVector3f(100, 100, 100), TEXT("Body"));
	const TVertexInstanceAttributesRef<FVector4f> Colors = FStaticMeshAttributes(Box).GetVertexInstanceColors();
	// The mesh has colours in every row of the table; only the option decides whether they reach
	// the file. They must be set before the box is moved into BuiltMesh.
	for (const FVertexInstanceID Instance : Box.VertexInstances().GetElementIDs()) { Colors[Instance] = FVector4f(1, 0, 0, 1); }
	UTexture2D* Texture = NewObject<UTexture2D>(GetTransientPackage(), TEXT("T_Grid"));
	TArray<uint8> Pixels;
	// 2 x 2 pixels of four BGRA8 bytes, 16 bytes in all, each with the value 200.
	Pixels.Init(200, 2 * 2 * 4);
	Texture->Source.Init(2, 2, 1, 1, TSF_BGRA8, Pixels.GetData());
	UMaterialInstanceConstant* Material = Proxy(TEXT("Body"), FLinearColor::White);
	FGLTFProxyMaterialUtilities::SetParameterValue(*Material, FMaterialParameterInfo(TEXT("Base Color Texture")), Texture);
	UStaticMesh* Mesh = BuiltMesh(MoveTemp(Box), {FStaticMaterial(Material, TEXT("Body"))});

	struct FCase
	{
		const char* Name;
		float Scale;
		bool bColors;
		EGLTFTextureImageFormat Images;
		// The box's top, engine Z 100, times the scale: 100 * 0.01 = 1 by default and 100 * 1 =
		// 100 for centimetres. It is read from the Y bound because glTF's Y points up.
		float ExpectedTop;
		bool bExpectColors;
		int32 ExpectedImages;
	};
	const FCase Cases[] = {
		{"defaults", 0.01f, false, EGLTFTextureImageFormat::PNG, 1.0f, false, 1},
		{"centimetres", 1.0f, false, EGLTFTextureImageFormat::None, 100.0f, false, 0},
		{"colours", 0.01f, true, EGLTFTextureImageFormat::None, 1.0f, true, 0},
	};
	for (const FCase& Case : Cases)
	{
		// The rows share one options object, so each starts from the defaults. After the
		// centimetres row the check below also proves that the scale of 1 was really taken back.
		Options->ResetToDefault();
		EXPECT_EQ(Options->ExportUniformScale, 0.01f);
		Options->ExportUniformScale = Case.Scale;
		Options->bExportVertexColors = Case.bColors;
		Options->TextureImageFormat = Case.Images;
		TArray<uint8> Bytes;
		FGLTFExportMessages Messages;
		ASSERT_TRUE(Export(Mesh, Bytes, Messages)) << Case.Name;
		FTestGlbFile::KeepForValidator(Bytes, UTF8_TO_TCHAR(Case.Name));
		const FTestGlbFile File = FTestGlbFile::Parse(Bytes);
		ASSERT_TRUE(File.Error.IsEmpty()) << Case.Name;
		const TSharedPtr<FJsonObject> Primitive = File.Element(TEXT("meshes"), 0)->GetArrayField(TEXT("primitives"))[0]->AsObject();
		const TSharedPtr<FJsonObject> Accessor = File.Element(TEXT("accessors"), (int32)Primitive->GetObjectField(TEXT("attributes"))->GetNumberField(TEXT("POSITION")));
		EXPECT_NEAR(Accessor->GetArrayField(TEXT("max"))[1]->AsNumber(), Case.ExpectedTop, 1e-5) << Case.Name;
		EXPECT_EQ(Primitive->GetObjectField(TEXT("attributes"))->HasField(TEXT("COLOR_0")), Case.bExpectColors) << Case.Name;
		EXPECT_EQ(File.Array(TEXT("images")).Num(), Case.ExpectedImages) << Case.Name;
	}
}

TEST_F(FGltfExporterTest, ANonProxyMaterialIsWrittenAsADefaultMaterialWithAWarning)
{
	// An ordinary material instance, not made by the proxy utilities.
	UMaterialInstanceConstant* Plain = NewObject<UMaterialInstanceConstant>(GetTransientPackage(), TEXT("MI_Plain"));
	UStaticMesh* Mesh = BuiltMesh(UE::Testing::MakeBox(FVector3f(0, 0, 0), FVector3f(10, 10, 10), TEXT("Body")), {FStaticMaterial(Plain, TEXT("Body"))});
	TArray<uint8> Bytes;
	FGLTFExportMessages Messages;
	ASSERT_TRUE(Export(Mesh, Bytes, Messages));
	FTestGlbFile::KeepForValidator(Bytes);
	const FTestGlbFile File = FTestGlbFile::Parse(Bytes);
	// The slot still gets a material entry, named after the slot, while the warning names the
	// asset. Without pbrMetallicRoughness a glTF reader applies the format's default values.
	ASSERT_EQ(File.Array(TEXT("materials")).Num(), 1);
	EXPECT_EQ(File.Element(TEXT("materials"), 0)->GetStringField(TEXT("name")), TEXT("Body"));
	EXPECT_FALSE(File.Element(TEXT("materials"), 0)->HasField(TEXT("pbrMetallicRoughness")));
	ASSERT_EQ(Messages.Warnings.Num(), 1);
	EXPECT_TRUE(Messages.Warnings[0].Contains(TEXT("MI_Plain")));
}

TEST_F(FGltfExporterTest, WhatCannotBeWrittenFailsWithAnErrorAndNoFile)
{
	// Has neither a mesh description nor a build.
	UStaticMesh* Unbuilt = NewObject<UStaticMesh>(GetTransientPackage(), TEXT("SM_Unbuilt"));
	UStaticMesh* Built = BuiltMesh(UE::Testing::MakeBox(FVector3f(0, 0, 0), FVector3f(10, 10, 10)), {FStaticMaterial(nullptr, TEXT("Default"))});
	struct FCase
	{
		const char* Name;
		UObject* Object;
		const TCHAR* File;
		const TCHAR* ErrorPart;
	};
	// Each row has its own file name, so no row can be misled by a file from another. The last
	// row's mesh is valid and fails only because of its extension.
	const FCase Cases[] = {
		{"no object", nullptr, TEXT("a.glb"), TEXT("No object")},
		{"not a mesh", Options, TEXT("b.glb"), TEXT("only static meshes")},
		{"not built", Unbuilt, TEXT("c.glb"), TEXT("has not been built")},
		{"text glTF", Built, TEXT("d.gltf"), TEXT(".glb")},
	};
	for (const FCase& Case : Cases)
	{
		TArray<uint8> Bytes;
		FGLTFExportMessages Messages;
		EXPECT_FALSE(Export(Case.Object, Bytes, Messages, Case.File)) << Case.Name;
		// Must stop the test on a wrong count, since the next line reads the first error.
		ASSERT_EQ(Messages.Errors.Num(), 1) << Case.Name;
		EXPECT_TRUE(Messages.Errors[0].Contains(Case.ErrorPart)) << Case.Name << ": " << Messages.Errors[0].ToUtf8();
		EXPECT_FALSE(FPaths::FileExists(Project / Case.File)) << Case.Name;
	}
}

TEST_F(FGltfExporterTest, TestSwitchesFailWarnWriteNothingOrAnEmptyFileAndTakeTheProxiesAway)
{
	// The slot has no material, and this brings no warning of its own: the warnings row writes the
	// file and still counts only its scripted one.
	UStaticMesh* Mesh = BuiltMesh(UE::Testing::MakeBox(FVector3f(0, 0, 0), FVector3f(10, 10, 10)), {FStaticMaterial(nullptr, TEXT("Default"))});
	using namespace UE::GLTFExporter::Testing;
	struct FCase
	{
		const char* Name;
		FBehaviour Behaviour;
		bool bResult;
		int32 Errors;
		int32 Warnings;
		// -1 means no file and 0 an empty file; 1 stands for any size above zero, not for one
		// byte.
		int32 FileBytes;
	};
	FBehaviour Failing;
	// Scripted errors alone make the export return false and leave no file, although Write keeps
	// its default.
	Failing.Errors = {TEXT("first"), TEXT("second")};
	FBehaviour Warning;
	Warning.Warnings = {TEXT("careful")};
	FBehaviour Nothing;
	Nothing.Write = EWrite::Nothing;
	FBehaviour Empty;
	Empty.Write = EWrite::EmptyFile;
	const FCase Cases[] = {
		{"errors", Failing, false, 2, 0, -1},
		{"warnings", Warning, true, 0, 1, 1},
		{"nothing", Nothing, true, 0, 0, -1},
		{"empty", Empty, true, 0, 0, 0},
	};
	for (const FCase& Case : Cases)
	{
		// Replaces the previous row's behaviour as a whole; otherwise the warning of the second
		// row would still be counted in the third.
		SetBehaviour(Case.Behaviour);
		const FString FileName = FString(UTF8_TO_TCHAR(Case.Name)) + TEXT(".glb");
		TArray<uint8> Bytes;
		FGLTFExportMessages Messages;
		// Compared as a difference, so earlier exports don't matter. Failed exports count too.
		const int32 Before = GetExportCount();
		EXPECT_EQ(Export(Mesh, Bytes, Messages, *FileName), Case.bResult) << Case.Name;
		EXPECT_EQ(GetExportCount(), Before + 1);
		EXPECT_EQ(Messages.Errors.Num(), Case.Errors) << Case.Name;
		EXPECT_EQ(Messages.Warnings.Num(), Case.Warnings) << Case.Name;
		const bool bExists = FPaths::FileExists(Project / *FileName);
		EXPECT_EQ(bExists, Case.FileBytes >= 0) << Case.Name;
		if (Case.FileBytes == 0) { EXPECT_EQ(Bytes.Num(), 0) << Case.Name; }
		if (Case.FileBytes > 0) { EXPECT_GT(Bytes.Num(), 0) << Case.Name; }
	}

	FBehaviour NoPlugin;
	NoPlugin.bProxyMaterials = false;
	SetBehaviour(NoPlugin);
	// Calls the utility directly because the fixture's Proxy would dereference the null result.
	EXPECT_EQ(FGLTFProxyMaterialUtilities::CreateProxyMaterial(EGLTFJsonShadingModel::Default, GetTransientPackage(), TEXT("Gone")), nullptr);
	ResetBehaviour();
	UMaterialInstanceConstant* Back = FGLTFProxyMaterialUtilities::CreateProxyMaterial(EGLTFJsonShadingModel::Default, GetTransientPackage(), TEXT("Back"));
	ASSERT_NE(Back, nullptr);
	EXPECT_TRUE(FGLTFProxyMaterialUtilities::IsProxyMaterial(Back));
	// The None shading model yields no material even with proxies available again, so this null
	// has nothing to do with the switch.
	EXPECT_EQ(FGLTFProxyMaterialUtilities::CreateProxyMaterial(EGLTFJsonShadingModel::None), nullptr);
}

namespace
{
	/** Quads in rows, each band of rows in the next slot; no normals, so the exporter works them out. */
	FMeshDescription BandedGrid(int32 Quads, const TArray<const TCHAR*>& SlotNames)
	{
		// Makes (Quads + 1) squared vertices and 2 * Quads squared triangles; 160 quads give
		// 25,921 vertices and 51,200 triangles.
		FMeshDescription Mesh;
		FStaticMeshAttributes Attributes(Mesh);
		Attributes.Register();
		TArray<FPolygonGroupID> Groups;
		for (const TCHAR* Name : SlotNames) { Groups.Add(UE::Testing::AddSlot(Mesh, Name)); }
		TArray<FVertexInstanceID> Instances;
		for (int32 Y = 0; Y <= Quads; ++Y)
		{
			for (int32 X = 0; X <= Quads; ++X)
			{
				const FVertexID Vertex = Mesh.CreateVertex();
				Attributes.GetVertexPositions()[Vertex] = FVector3f(X * 10.0f, Y * 10.0f, FMath::Sin(X * 0.3f) * 20.0f);
				const FVertexInstanceID Instance = Mesh.CreateVertexInstance(Vertex);
				// The casts come before the division; as integers, X / Quads would be 0 everywhere
				// but in the last column.
				Attributes.GetVertexInstanceUVs()[Instance] = FVector2f(float(X) / Quads, float(Y) / Quads);
				Instances.Add(Instance);
			}
		}
		// Vertex instances are stored row by row with Quads + 1 in each row: with 160 quads, At(2,
		// 1) is 1 * 161 + 2 = 163.
		auto At = [&Instances, Quads](int32 X, int32 Y) { return Instances[Y * (Quads + 1) + X]; };
		for (int32 Y = 0; Y < Quads; ++Y)
		{
			// Multiplying before the integer division spreads the rows evenly. With 160 rows and 3
			// groups, rows 0 to 53 go to group 0 (53 * 3 / 160 = 0), 54 to 106 to group 1 and 107
			// to 159 to group 2. Y stays below Quads, so the index stays in range.
			const FPolygonGroupID Group = Groups[Y * Groups.Num() / Quads];
			for (int32 X = 0; X < Quads; ++X)
			{
				// Both triangles share the diagonal from (X, Y) to (X + 1, Y + 1) and wind the
				// same way, facing up. Normals are worked out from the winding, so opposite
				// windings would spoil them.
				const FVertexInstanceID First[3] = {At(X, Y), At(X + 1, Y + 1), At(X + 1, Y)};
				const FVertexInstanceID Second[3] = {At(X, Y), At(X, Y + 1), At(X + 1, Y + 1)};
				Mesh.CreateTriangle(Group, TArrayView<const FVertexInstanceID>(First, 3));
				Mesh.CreateTriangle(Group, TArrayView<const FVertexInstanceID>(Second, 3));
			}
		}
		return Mesh;
	}

	/** An open undo step as the exporter sees it: the loop must not run while one is open. */
	struct FOpenUndoStep : ITransaction
	{
		// Outer takes the current GUndo before the body replaces it, and the destructor puts it
		// back. Steps must therefore end in reverse order, which block scope ensures.
		FOpenUndoStep() : Outer(GUndo) { GUndo = this; }
		~FOpenUndoStep() override { GUndo = Outer; }
		void SaveObject(UObject*) override {}
		ITransaction* const Outer;
	};
}

TEST_F(FGltfExporterTest, ALargeMeshIsWrittenOnAWorkerWhileTheLoopRunsAsInPlaceAndAnEditMeanwhileIsNotInTheFile)
{
	// 160 x 160 quads: 51,200 triangles in three slots: a texture, a texture without source, a plain material.
	UTexture2D* Texture = NewObject<UTexture2D>(GetTransientPackage(), TEXT("T_Bands"));
	TArray<uint8> Pixels;
	// 4 x 4 pixels of four bytes. The values differ from byte to byte and wrap at 256: index 37
	// gives 259, stored as 3.
	for (int32 Index = 0; Index < 4 * 4 * 4; ++Index) { Pixels.Add((uint8)(Index * 7)); }
	Texture->Source.Init(4, 4, 1, 1, TSF_BGRA8, Pixels.GetData());
	// Its Source is never initialised, which is what makes the exporter leave it out with a
	// warning.
	UTexture2D* Empty = NewObject<UTexture2D>(GetTransientPackage(), TEXT("T_BandsEmpty"));
	UMaterialInstanceConstant* Textured = Proxy(TEXT("MI_Textured"), FLinearColor(0.5f, 0.25f, 1.0f, 1.0f));
	FGLTFProxyMaterialUtilities::SetParameterValue(*Textured, FMaterialParameterInfo(TEXT("Base Color Texture")), Texture);
	UMaterialInstanceConstant* Sourceless = Proxy(TEXT("MI_Sourceless"), FLinearColor::White);
	FGLTFProxyMaterialUtilities::SetParameterValue(*Sourceless, FMaterialParameterInfo(TEXT("Base Color Texture")), Empty);
	UMaterialInstanceConstant* Plain = NewObject<UMaterialInstanceConstant>(GetTransientPackage(), TEXT("MI_BandsPlain"));
	UStaticMesh* Mesh = BuiltMesh(BandedGrid(160, {TEXT("Top"), TEXT("Middle"), TEXT("Bottom")}),
		{FStaticMaterial(Textured, TEXT("Top")), FStaticMaterial(Sourceless, TEXT("Middle")), FStaticMaterial(Plain, TEXT("Bottom"))});
	// Waits for the build here, so that the exports below start from a finished mesh.
	FStaticMeshCompilingManager::Get().FinishAllCompilation();
	ASSERT_EQ(Mesh->GetMeshDescription(0)->Triangles().Num(), 51200);

	// A task queued before each export runs during it only when the loop runs meanwhile.
	bool bTaskRan = false;
	auto QueueEdit = [&bTaskRan, Mesh]
	{
		// Being queued for the game thread, the edit can't run until that thread processes its
		// tasks, either inside Export or in PumpUntil.
		AsyncTask(ENamedThreads::GameThread, [&bTaskRan, Mesh]
		{
			bTaskRan = true;
			FMeshDescription& Description = *Mesh->GetMeshDescription(0);
			const TVertexAttributesRef<FVector3f> Positions = FStaticMeshAttributes(Description).GetVertexPositions();
			// Vertex 0 is a corner of the first band, and the grid's X and Y start at 0, so this
			// point lies far outside. If the edit leaked into a file, its positions and bounds
			// would change.
			Positions[FVertexID(0)] = FVector3f(-500.0f, -500.0f, 500.0f);
		});
	};

	TArray<uint8> InPlace;
	FGLTFExportMessages InPlaceMessages;
	{
		// Lives only in this block, so the undo step is closed before the loop is pumped below.
		const FOpenUndoStep Open;
		QueueEdit();
		// EXPECT, not ASSERT: leaving the test here would destroy bTaskRan while the queued task
		// still refers to it.
		EXPECT_TRUE(Export(Mesh, InPlace, InPlaceMessages, TEXT("in_place.glb")));
		EXPECT_FALSE(bTaskRan) << "nothing else runs while an undo step is open";
	}
	// Lets the first edit run now. Left in the queue, it could run during the second export and be
	// taken for that one's edit.
	ASSERT_TRUE(UE::Testing::PumpUntil([&bTaskRan] { return bTaskRan; }, 10.0));
	ASSERT_FALSE(InPlace.IsEmpty());
	// The edit is undone by a fresh description of the same mesh, so the reference holds for the next export.
	*Mesh->GetMeshDescription(0) = BandedGrid(160, {TEXT("Top"), TEXT("Middle"), TEXT("Bottom")});
	bTaskRan = false;

	TArray<uint8> Worked;
	FGLTFExportMessages WorkedMessages;
	QueueEdit();
	// The result is kept and asserted only after the pump below, for the same reason: the queued
	// task must not outlive the locals it refers to.
	const bool bWorked = Export(Mesh, Worked, WorkedMessages, TEXT("worked.glb"));
	EXPECT_TRUE(bTaskRan) << "the loop ran while the file was made";
	// The task holds this test's locals: it has run before anything can end the test.
	ASSERT_TRUE(UE::Testing::PumpUntil([&bTaskRan] { return bTaskRan; }, 10.0));
	ASSERT_TRUE(bWorked);
	// Byte for byte, so nothing in the file may depend on its name or on the thread that made it.
	EXPECT_TRUE(Worked == InPlace) << "the same file, without the edit made meanwhile";
	EXPECT_EQ(WorkedMessages.Warnings, InPlaceMessages.Warnings);
	// Joined into one string to check the order as well: the Middle slot's texture comes before
	// the Bottom slot's material.
	EXPECT_EQ(FString::Join(WorkedMessages.Warnings, TEXT(" | ")), FString::Join(TArray<FString>{TEXT("Texture T_BandsEmpty has no source image and was left out."),
		TEXT("Material MI_BandsPlain is not a glTF proxy material and was written as a default material.")}, TEXT(" | ")));
	EXPECT_TRUE(WorkedMessages.Errors.IsEmpty());
	FTestGlbFile::KeepForValidator(Worked, TEXT("large"));
	const FTestGlbFile File = FTestGlbFile::Parse(Worked);
	ASSERT_TRUE(File.Error.IsEmpty());
	// Only T_Bands; the texture without source adds no image.
	EXPECT_EQ(File.Array(TEXT("images")).Num(), 1);
	EXPECT_EQ(File.Element(TEXT("meshes"), 0)->GetArrayField(TEXT("primitives")).Num(), 3);

	// The edit reached the mesh: the next export writes it.
	TArray<uint8> After;
	FGLTFExportMessages AfterMessages;
	// Nothing commits or builds the mesh after the edit, so a different file shows that the
	// exporter reads the mesh description itself. It also shows that the worker's file matched
	// because it was made from the earlier state, not because the edit had no effect.
	ASSERT_TRUE(Export(Mesh, After, AfterMessages, TEXT("after.glb")));
	EXPECT_FALSE(After == InPlace);
}
