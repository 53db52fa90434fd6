// The upload GLB export: the cube of two textured slots moved and stretched, the refusals in the
// order they are checked, how parts and slots merge, the blank base colour, and that the source
// assets, the level, the exports folder and /Temp are left as they were.
#include <cstring>
#include "Async/Async.h"
#include "CoreGlobals.h"
#include <filesystem>
#include "Editor.h"
#include "Engine/StaticMesh.h"
#include "Engine/Texture2D.h"
#include "Export/TeskuGlbExportTesting.h"
#include "Export/TeskuGlbExporter.h"
#include "Materials/Material.h"
#include "Materials/MaterialInstanceConstant.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "ScopedTransaction.h"
#include "StaticMeshAttributes.h"
#include "StaticMeshOperations.h"
#include "TeskuGlbTestSupport.h"
#include "TeskuJobDrain.h"
#include "TeskuLog.h"
#include "TestGlbFile.h"
#include "Testing/EngineLoopTesting.h"
#include "Testing/GLTFExporterTesting.h"
#include "Testing/LogCapture.h"
#include "Testing/PathsTesting.h"
#include "UObject/Package.h"
#include "UObject/UObjectIterator.h"
#include "UObject/WeakObjectPtrTemplates.h"

#include <atomic>

namespace
{
	// The tests build small meshes and textures in code, run the exporter on them, and then check
	// the returned result, the parsed GLB bytes and what is left in the project. Parent is made on
	// first use and shared by the materials of one test.
	class FGlbExportTest : public FGlbTest
	{
	protected:
		/** A cube of Size cm from the origin whose first six triangles are in slot 0 and the rest in slot 1, with a UV layout per face. */
		static FLooksShape TwoSlotBox(const FVector3f& Size)
		{
			FLooksShape Shape = FLooksShape::Box(Size);
			Shape.NumGroups = 2;
			// Groups has one entry per triangle. A box has 12, so faces 0 to 2 go to slot 0 and
			// faces 3 to 5 to slot 1.
			for (int32 Triangle = 0; Triangle < Shape.Groups.Num(); ++Triangle) { Shape.Groups[Triangle] = Triangle < 6 ? 0 : 1; }
			// Each face in its own cell of a 3 x 2 grid, so no two faces overlap.
			Shape.UVs.SetNum(Shape.Corners.Num());
			for (int32 Triangle = 0; Triangle < Shape.Corners.Num() / 3; ++Triangle)
			{
				// This relies on Box listing the two triangles of a face one after the other:
				// triangles 8 and 9 are face 4, which lands in column 1, row 1, at (1/3, 1/2).
				const int32 Face = Triangle / 2;
				const FVector2f Cell((Face % 3) / 3.0f, (Face / 3) / 2.0f);
				for (int32 Corner = 0; Corner < 3; ++Corner)
				{
					const FVector3f P = Shape.Positions[Shape.Corners[Triangle * 3 + Corner]];
					// Positions run from 0 to Size, so this gives 0 to 1 on each axis. Size must
					// not be zero on any of them.
					const FVector3f Normalised(P.X / Size.X, P.Y / Size.Y, P.Z / Size.Z);
					// Each pair of faces drops the axis it is flat on: Z for faces 0 and 1, X for
					// 2 and 3, Y for 4 and 5. Dropping another axis would squash the face to a
					// line in UV space, so this depends on the face order of Box.
					const FVector2f Local = Face < 2 ? FVector2f(Normalised.X, Normalised.Y) : Face < 4 ? FVector2f(Normalised.Y, Normalised.Z) : FVector2f(Normalised.X, Normalised.Z);
					// The layout stays inside its cell with a gap: U reaches 0.02 + 0.29 = 0.31 of
					// a cell 0.333 wide, and V reaches 0.02 + 0.46 = 0.48 of a cell 0.5 high.
					Shape.UVs[Triangle * 3 + Corner] = Cell + FVector2f(0.02f + Local.X * 0.29f, 0.02f + Local.Y * 0.46f);
				}
			}
			return Shape;
		}

		static FTeskuGlbExportOptions PlainOptions(const TCHAR* Name = TEXT("Upload"))
		{
			FTeskuGlbExportOptions Options;
			Options.Name = Name;
			// With the check and the unwrap both off, a mesh without usable UVs is refused instead
			// of repaired, and overlapping UVs are not looked for.
			Options.bValidateUvs = false;
			Options.bAutoUv = false;
			return Options;
		}

		/** A slot material: an instance of a parent with a "BaseColor" texture parameter, set to the texture. */
		UMaterialInterface* TexturedMaterial(const TCHAR* Name, UTexture* Texture)
		{
			// Made once per test, on the first call, so all slot materials of a test are instances
			// of the same parent.
			if (!Parent)
			{
				FGlbTestParent Master;
				Master.Textures = {{TEXT("BaseColor"), nullptr}};
				Master.Vectors = {{TEXT("BaseColorTint"), FLinearColor(0.5f, 0.25f, 0.125f, 1.0f)}};
				Parent = NewParent(TEXT("M_GlbParent"), Master);
			}
			// Without a texture no override is passed, so the instance keeps the parent's null
			// texture and its slot is exported as blank.
			return NewInstance(Name, Parent, Texture ? TArray<TPair<FName, UTexture*>>{{TEXT("BaseColor"), Texture}} : TArray<TPair<FName, UTexture*>>());
		}

		/** A mesh of Slots groups (two triangles each, side by side) with a slot per group and its material. */
		UStaticMesh* ManySlotMesh(const TCHAR* PackageName, const TArray<UMaterialInterface*>& Materials)
		{
			FLooksShape Shape;
			Shape.NumGroups = Materials.Num();
			TArray<FName> Slots;
			for (int32 Group = 0; Group < Materials.Num(); ++Group)
			{
				// The corner indices are relative to this quad's own four positions. Neighbouring
				// quads touch but share no vertex.
				const int32 First = Shape.Positions.Num();
				Shape.Positions.Append({FVector3f(Group * 10.0f, 0, 0), FVector3f(Group * 10.0f, 10, 0), FVector3f(Group * 10.0f + 10, 10, 0), FVector3f(Group * 10.0f + 10, 0, 0)});
				Shape.Corners.Append({First, First + 1, First + 2, First, First + 2, First + 3});
				Shape.Groups.Append({Group, Group});
				// Each group gets a vertical strip of the UV square that starts at Group / N and
				// is 0.9 / N wide. With 4 groups, group 1 covers 0.25 to 0.475, which leaves a gap
				// before group 2 at 0.5, so the strips do not overlap.
				const float U = (float)Group / Materials.Num();
				const float W = 0.9f / Materials.Num();
				Shape.UVs.Append({FVector2f(U, 0.1f), FVector2f(U, 0.9f), FVector2f(U + W, 0.9f), FVector2f(U, 0.1f), FVector2f(U + W, 0.9f), FVector2f(U + W, 0.1f)});
				// The slot names count from zero, so the second material of a mesh is in "Slot1".
				Slots.Add(FName(*FString::Printf(TEXT("Slot%d"), Group)));
			}
			return NewMesh(PackageName, Shape, Slots, Materials);
		}

		static bool AnyExportPackage()
		{
			for (TObjectIterator<UPackage> It; It; ++It)
			{
				// IsValid skips packages already marked as garbage, so only a package that is
				// still alive counts as left behind.
				if (IsValid(*It) && It->GetName().StartsWith(TEXT("/Temp/TeskuExport/"))) { return true; }
			}
			return false;
		}

		bool ExportsFolderEmpty() const
		{
			// With an error code the filesystem calls do not throw. A folder that was never made
			// counts as empty, while one that cannot be read makes is_empty return false and so
			// fails the check.
			std::error_code Ignored;
			const std::filesystem::path Folder = Project.Std() / "Saved" / "Tesku" / "exports";
			return !std::filesystem::exists(Folder, Ignored) || std::filesystem::is_empty(Folder, Ignored);
		}

		static void ExpectError(const TValueOrError<FTeskuGlbExport, FTeskuError>& Result, const TCHAR* Code, const FString& Message, const char* Name)
		{
			ASSERT_TRUE(Result.HasError()) << Name;
			EXPECT_EQ(Result.GetError().Code, Code) << Name;
			EXPECT_EQ(Result.GetError().Message, Message) << Name << ": " << Result.GetError().Message.ToUtf8();
		}

		// Starts as null in every test, because GoogleTest makes a new fixture object for each
		// one.
		UMaterial* Parent = nullptr;
	};
}

TEST_F(FGlbExportTest, ACubeOfTwoTexturedSlotsMovedAndStretchedIsUploadedCentredInMetresWithTwoImages)
{
	UTexture2D* BodyTexture = NewPatternTexture(TEXT("T_Body"), 4, 4);
	// The two textures differ in size and content, so the file has to carry two images.
	UTexture2D* TrimTexture = NewPatternTexture(TEXT("T_Trim"), 3, 5);
	UStaticMesh* Cube = NewMesh(TEXT("/Game/GlbTest/SM_Cube"), TwoSlotBox(FVector3f(100, 100, 100)), {TEXT("body"), TEXT("trim")},
		{TexturedMaterial(TEXT("MI_Body"), BodyTexture), TexturedMaterial(TEXT("MI_Trim"), TrimTexture)});
	const FSHAHash Before = FStaticMeshOperations::ComputeSHAHash(*Cube->GetMeshDescription(0));
	// The flag is cleared after the mesh is set up, so a dirty package at the end can only come
	// from the export.
	Cube->GetPackage()->SetDirtyFlag(false);
	FTeskuGlbPart Part(Cube);
	// The cube then spans 500 to 600 cm on X, 0 to 100 on Y and 0 to 200 on Z. Its origin lies far
	// outside those bounds, which is what makes the export centre it.
	Part.Transform = FTransform(FQuat::Identity, FVector(500, 0, 0), FVector(1, 1, 2));
	FTeskuGlbExportOptions Options = PlainOptions(TEXT("Cube"));
	// The unwrap is allowed here but must not happen, since the box brings usable UVs; bUnwrapped
	// is checked below.
	Options.bAutoUv = true;

	const TValueOrError<FTeskuGlbExport, FTeskuError> Result = FTeskuGlbExporter::Export({Part}, Options);
	// The streamed text is evaluated only when the assert fails, so GetError is not called on a
	// result that holds a value.
	ASSERT_TRUE(Result.HasValue()) << Result.GetError().Message.ToUtf8();
	const FTeskuGlbExport& Export = Result.GetValue();
	FTestGlbFile::KeepForValidator(Export.Bytes);
	EXPECT_TRUE(Export.bCentred);
	EXPECT_FALSE(Export.bUnwrapped);
	EXPECT_EQ(Export.Slots, (TArray<FString>{TEXT("body"), TEXT("trim")}));
	EXPECT_TRUE(Export.BlankSlots.IsEmpty());
	EXPECT_EQ(Export.ColourTextures, 2);
	EXPECT_EQ(Export.Triangles, 12);
	EXPECT_EQ(Export.Notes, (TArray<FString>{TEXT("Cube's origin is away from its geometry, so it is uploaded centred on it.")}));

	// A GLB starts with a 12-byte header whose first four bytes are the magic. The first chunk
	// follows with 4 bytes of length and 4 of type, so "JSON" stands at byte 16 and the chunk's
	// data begins at byte 20.
	ASSERT_GE(Export.Bytes.Num(), 20);
	EXPECT_EQ(std::memcmp(Export.Bytes.GetData(), "glTF", 4), 0);
	EXPECT_EQ(std::memcmp(Export.Bytes.GetData() + 16, "JSON", 4), 0);
	const FTestGlbFile File = FTestGlbFile::Parse(Export.Bytes);
	ASSERT_TRUE(File.Error.IsEmpty()) << File.Error.ToUtf8();
	const TArray<TSharedPtr<FJsonValue>> Materials = File.Array(TEXT("materials"));
	ASSERT_EQ(Materials.Num(), 2);
	EXPECT_EQ(Materials[0]->AsObject()->GetStringField(TEXT("name")), TEXT("body"));
	EXPECT_EQ(Materials[1]->AsObject()->GetStringField(TEXT("name")), TEXT("trim"));
	for (const TSharedPtr<FJsonValue>& Material : Materials)
	{
		EXPECT_TRUE(Material->AsObject()->GetObjectField(TEXT("pbrMetallicRoughness"))->HasField(TEXT("baseColorTexture")));
	}
	const TArray<TSharedPtr<FJsonValue>> Images = File.Array(TEXT("images"));
	ASSERT_EQ(Images.Num(), 2);
	for (const TSharedPtr<FJsonValue>& Image : Images) { EXPECT_EQ(Image->AsObject()->GetStringField(TEXT("mimeType")), TEXT("image/png")); }

	// Bounds over every primitive: 2 m tall on glTF Y (the engine's Z), 1 m on X and Z, centred.
	FVector3f Min(1e9f), Max(-1e9f);
	const TArray<TSharedPtr<FJsonValue>> Primitives = File.Element(TEXT("meshes"), 0)->GetArrayField(TEXT("primitives"));
	ASSERT_EQ(Primitives.Num(), 2);
	for (const TSharedPtr<FJsonValue>& Value : Primitives)
	{
		const TSharedPtr<FJsonObject> Primitive = Value->AsObject();
		const TSharedPtr<FJsonObject> Attributes = Primitive->GetObjectField(TEXT("attributes"));
		// The attribute holds the index of an accessor, and Floats returns that accessor's values
		// as one flat array, three per vertex here.
		const TArray<float> Positions = File.Floats((int32)Attributes->GetNumberField(TEXT("POSITION")));
		const TArray<float> Normals = File.Floats((int32)Attributes->GetNumberField(TEXT("NORMAL")));
		const TArray<uint32> Indices = File.Indices((int32)Primitive->GetNumberField(TEXT("indices")));
		auto At = [](const TArray<float>& Values, uint32 Index) { return FVector3f(Values[Index * 3], Values[Index * 3 + 1], Values[Index * 3 + 2]); };
		for (int32 Vertex = 0; Vertex * 3 < Positions.Num(); ++Vertex)
		{
			Min = Min.ComponentMin(At(Positions, Vertex));
			Max = Max.ComponentMax(At(Positions, Vertex));
		}
		// Six triangles per slot make 18 indices.
		ASSERT_EQ(Indices.Num(), 18);
		for (int32 Corner = 0; Corner < Indices.Num(); Corner += 3)
		{
			const FVector3f A = At(Positions, Indices[Corner]), B = At(Positions, Indices[Corner + 1]), C = At(Positions, Indices[Corner + 2]);
			// The cross product gives the side the triangle faces by its winding. The engine is
			// left-handed and glTF right-handed, so the conversion has to keep winding and normals
			// consistent, and comparing both finds a flip of either one.
			const FVector3f Facing = ((B - A) ^ (C - A)).GetSafeNormal();
			// The direction from the origin to the triangle's middle points outwards only because
			// the cube is centred on the origin. Uncentred geometry would make this check
			// meaningless.
			const FVector3f Outward = ((A + B + C) / 3.0f).GetSafeNormal();
			EXPECT_GT(Facing | At(Normals, Indices[Corner]), 0.99f) << "winding and normal agree";
			EXPECT_GT(Facing | Outward, 0.0f) << "and face out of the cube";
		}
	}
	// 200 cm along the engine's Z become 2 m along glTF's Y.
	EXPECT_NEAR(Max.Y - Min.Y, 2.0f, 0.02f);
	EXPECT_NEAR(Max.X - Min.X, 1.0f, 0.02f);
	EXPECT_NEAR(Max.Z - Min.Z, 1.0f, 0.02f);
	// Max + Min is twice the middle, so 0 means centred. Left uncentred, the height would run from
	// 0 to 2 m and give 2.
	EXPECT_NEAR(Max.Y + Min.Y, 0.0f, 0.02f);
	EXPECT_NEAR(Max.Z + Min.Z, 0.0f, 0.02f);

	// The source and the project are as they were.
	EXPECT_EQ(FStaticMeshOperations::ComputeSHAHash(*Cube->GetMeshDescription(0)), Before);
	EXPECT_FALSE(Cube->GetPackage()->IsDirty());
	// The slot still points at its own material, so whatever the export put in its place was on a
	// copy.
	EXPECT_EQ(Cube->GetStaticMaterials()[0].MaterialInterface->GetName(), TEXT("MI_Body"));
	EXPECT_TRUE(ExportsFolderEmpty());
	EXPECT_FALSE(AnyExportPackage()) << "what the export made in /Temp is garbage once it returns";
}

TEST_F(FGlbExportTest, RefusalsComeInTheOrderTheyAreCheckedAndLeaveNothingBehind)
{
	using namespace UE::GLTFExporter::Testing;
	// Good has no materials, so both of its slots are blank. It passes the mesh checks, which lets
	// the later cases reach the exporter.
	UStaticMesh* Good = NewMesh(TEXT("/Game/GlbTest/SM_Good"), TwoSlotBox(FVector3f(50, 50, 50)), {TEXT("body"), TEXT("trim")});
	UStaticMesh* NoLod = NewEmptyMesh(TEXT("/Game/GlbTest/SM_NoLod"));
	// An empty shape still gives the mesh a LOD 0, just one without faces. NoLod has no LOD 0 at
	// all, and the two are refused with different codes.
	FLooksShape Empty;
	UStaticMesh* NoFaces = NewMesh(TEXT("/Game/GlbTest/SM_NoFaces"), Empty);
	FLooksShape Flat = FLooksShape::Box(FVector3f(50, 50, 50));
	// The UV channel exists but every corner is at (0, 0), which has to count as having no UV map.
	Flat.UVs.Init(FVector2f::ZeroVector, Flat.Corners.Num());
	UStaticMesh* NoUvs = NewMesh(TEXT("/Game/GlbTest/SM_NoUvs"), Flat);
	UStaticMesh* BasicCube = LoadObject<UStaticMesh>(nullptr, TEXT("/Engine/BasicShapes/Cube.Cube"));
	ASSERT_NE(BasicCube, nullptr);

	TArray<UMaterialInterface*> Blank65;
	for (int32 Slot = 0; Slot < 65; ++Slot) { Blank65.Add(nullptr); }
	UStaticMesh* Slots65 = ManySlotMesh(TEXT("/Game/GlbTest/SM_Slots65"), Blank65);
	// SM_Slots65 is already built, so the list can be shortened by one for the mesh that sits
	// exactly at the limit.
	Blank65.Pop();
	UStaticMesh* Slots64 = ManySlotMesh(TEXT("/Game/GlbTest/SM_Slots64"), Blank65);

	TArray<UMaterialInterface*> Large;
	// Each texture is 4097 x 1, so one long side is enough to break the limit. There are four
	// because the message names only the first three.
	for (int32 Index = 0; Index < 4; ++Index) { Large.Add(TexturedMaterial(*FString::Printf(TEXT("MI_Large%d"), Index), NewTexture(*FString::Printf(TEXT("T_Large%d"), Index), 4097, 1))); }
	UStaticMesh* FourLarge = ManySlotMesh(TEXT("/Game/GlbTest/SM_FourLarge"), Large);
	UStaticMesh* Edge = ManySlotMesh(TEXT("/Game/GlbTest/SM_Edge"), {TexturedMaterial(TEXT("MI_Edge"), NewTexture(TEXT("T_Edge"), 4096, 1))});
	UStaticMesh* Huge = ManySlotMesh(TEXT("/Game/GlbTest/SM_Huge"), {TexturedMaterial(TEXT("MI_Huge"), NewTexture(TEXT("T_Huge"), 8193, 1))});

	TArray<UMaterialInterface*> Sixteen, Seventeen;
	for (int32 Index = 0; Index < 17; ++Index)
	{
		UMaterialInterface* Material = TexturedMaterial(*FString::Printf(TEXT("MI_Colour%d"), Index), NewTexture(*FString::Printf(TEXT("T_Colour%d"), Index), 2, 2));
		// Sixteen gets the first 16 of the 17 textures, so the two lists differ only in the one
		// that goes over the limit.
		if (Index < 16) { Sixteen.Add(Material); }
		Seventeen.Add(Material);
	}
	// The first texture again on a further slot counts once.
	Sixteen.Add(TexturedMaterial(TEXT("MI_ColourAgain"), FTeskuGlbExporter::FindBaseColorTexture(Sixteen[0])));
	// This list has 18 slots: 16 different textures, one of them used again, and a blank.
	TArray<UMaterialInterface*> SixteenAndBlank = Sixteen;
	SixteenAndBlank.Add(nullptr);
	UStaticMesh* Textures16 = ManySlotMesh(TEXT("/Game/GlbTest/SM_Textures16"), SixteenAndBlank);
	UStaticMesh* Textures17 = ManySlotMesh(TEXT("/Game/GlbTest/SM_Textures17"), Seventeen);

	FTeskuGlbExportOptions Plain = PlainOptions();
	FTeskuGlbExportOptions AutoUv = Plain;
	AutoUv.bAutoUv = true;
	FTeskuGlbExportOptions Validate = Plain;
	Validate.bValidateUvs = true;
	FTeskuGlbExportOptions NoLimit = Plain;
	// Without the retexture limits the largest side allowed is 8192 px instead of 4096.
	NoLimit.bRetextureLimits = false;
	FBehaviour Failing;
	// Two errors, so that the message shows how they are joined: "no good; at all".
	Failing.Errors = {TEXT("no good"), TEXT("at all")};
	FBehaviour Nothing;
	Nothing.Write = EWrite::Nothing;
	FBehaviour EmptyFile;
	EmptyFile.Write = EWrite::EmptyFile;
	FBehaviour NoPlugin;
	// Takes away the proxy material the export looks up, as if the glTF Exporter plugin were
	// disabled.
	NoPlugin.bProxyMaterials = false;

	struct FCase
	{
		const char* Name;
		TArray<FTeskuGlbPart> Parts;
		FTeskuGlbExportOptions Options;
		const TCHAR* Code;
		// The whole expected message, except that the single word "overlap" asks only for a
		// message containing it.
		FString Message;
		FBehaviour Behaviour = FBehaviour();
		// -1 leaves the file's real size in use; any other value is taken as the size, so the
		// limit can be tested without a 100 MiB file.
		int64 MeasuredSize = -1;
		/** Whether the call got as far as making its /Temp package. */
		bool bMadePackage = true;
	};
	const FString NoUvMessage = TEXT("This mesh has no UV map, and Retexture needs one. Tick Auto UV Unwrap, or unwrap it yourself.");
	// The cases follow the order of the checks. In "no LOD 0" a good part comes first, which shows
	// that later parts are checked too. 104857601 is 100 x 1024 x 1024 + 1, and the message still
	// says 100 MB because the size is rounded.
	const TArray<FCase> Cases = {
		{"nothing", {}, Plain, TEXT("nothing_to_do"), TEXT("Nothing to export."), {}, -1, false},
		{"no mesh", {FTeskuGlbPart(nullptr)}, Plain, TEXT("no_geometry"), TEXT("'?' has no editable source geometry (LOD 0)."), {}, -1, false},
		{"no LOD 0", {FTeskuGlbPart(Good), FTeskuGlbPart(NoLod)}, Plain, TEXT("no_geometry"), TEXT("'SM_NoLod' has no editable source geometry (LOD 0)."), {}, -1, false},
		{"no faces", {FTeskuGlbPart(NoFaces)}, Plain, TEXT("mesh_not_ready"), TEXT("This mesh has no faces."), {}, -1, false},
		{"no UVs", {FTeskuGlbPart(NoUvs)}, Plain, TEXT("mesh_not_ready"), NoUvMessage, {}, -1, false},
		{"overlapping UVs of the basic cube", {FTeskuGlbPart(BasicCube)}, Validate, TEXT("invalid_uvs"), TEXT("overlap"), {}, -1, false},
		{"65 slots", {FTeskuGlbPart(Slots65)}, Plain, TEXT("too_many_materials"), TEXT("Tesku accepts at most 64 materials per mesh; Upload has 65."), {}, -1, false},
		{"four textures over 4096 px", {FTeskuGlbPart(FourLarge)}, Plain, TEXT("mesh_not_ready"),
			TEXT("Textures must be 4096 px or smaller: T_Large0, T_Large1, T_Large2.")},
		{"a texture over 8192 px", {FTeskuGlbPart(Huge)}, NoLimit, TEXT("mesh_not_ready"), TEXT("Textures must be 8192 px or smaller: T_Huge.")},
		{"17 textures", {FTeskuGlbPart(Textures17)}, Plain, TEXT("too_many_textures"), TEXT("Tesku accepts at most 16 colour textures per mesh; Upload uses 17.")},
		{"no proxy material", {FTeskuGlbPart(Good)}, Plain, TEXT("internal_error"),
			TEXT("The glTF exporter's proxy material is missing; is the glTF Exporter plugin enabled?"), NoPlugin},
		{"exporter errors", {FTeskuGlbPart(Good)}, Plain, TEXT("export_failed"), TEXT("GLB export failed for 'Upload': no good; at all"), Failing},
		{"exporter wrote nothing", {FTeskuGlbPart(Good)}, Plain, TEXT("export_failed"), TEXT("GLB export failed for 'Upload': the glTF exporter wrote nothing"), Nothing},
		{"exporter wrote an empty file", {FTeskuGlbPart(Good)}, Plain, TEXT("export_failed"), TEXT("GLB export failed for 'Upload': the glTF exporter wrote nothing"), EmptyFile},
		{"one byte over 100 MiB", {FTeskuGlbPart(Good)}, Plain, TEXT("file_too_large"),
			TEXT("The GLB of 'Upload' is 100 MB; Tesku accepts up to 100 MB. Reduce its textures or triangles."), {}, 104857601},
	};
	for (const FCase& Case : Cases)
	{
		SetBehaviour(Case.Behaviour);
		TeskuGlbTesting::SetMeasuredSize(Case.MeasuredSize);
		// What earlier cases left unreferenced is collected first, so a package found below
		// belongs to this case.
		CollectGarbage(RF_NoFlags);
		// The count keeps growing over the cases, so only the difference is compared.
		const int32 ExportsBefore = GetExportCount();
		const TValueOrError<FTeskuGlbExport, FTeskuError> Result = FTeskuGlbExporter::Export(Case.Parts, Case.Options);
		if (!Result.HasError())
		{
			// A case that exports is reported and skipped instead of asserted, so the cases after
			// it still run and GetError is not called on a value.
			ADD_FAILURE() << Case.Name << ": exported";
			continue;
		}
		EXPECT_EQ(Result.GetError().Code, Case.Code) << Case.Name;
		if (Case.Message == TEXT("overlap")) { EXPECT_TRUE(Result.GetError().Message.Contains(TEXT("overlap"))) << Result.GetError().Message.ToUtf8(); }
		else { EXPECT_EQ(Result.GetError().Message, Case.Message) << Case.Name << ": " << Result.GetError().Message.ToUtf8(); }
		EXPECT_TRUE(ExportsFolderEmpty()) << Case.Name;
		EXPECT_FALSE(AnyExportPackage()) << Case.Name;
		// The exporter runs only when every limit on slots, UVs and textures has passed. "65
		// slots" stops before the package is made, "17 textures" after it, and both expect 0 runs.
		// The byte limit needs the finished file, so "one byte over 100 MiB" expects 1.
		const bool bRanExporter = Case.Behaviour.bProxyMaterials && FString(Case.Code) != TEXT("mesh_not_ready") && FString(Case.Code) != TEXT("too_many_textures")
			&& Case.bMadePackage;
		EXPECT_EQ(GetExportCount() - ExportsBefore, bRanExporter ? 1 : 0) << Case.Name << ": the limits are checked before the exporter runs";
	}
	// The behaviour and the measured size are global, so the last case's values would otherwise
	// reach the exports below.
	ResetBehaviour();
	TeskuGlbTesting::SetMeasuredSize(-1);

	// What passes at the limits.
	struct FPass
	{
		const char* Name;
		UStaticMesh* Mesh;
		FTeskuGlbExportOptions Options;
		int32 ColourTextures;
		int64 MeasuredSize = -1;
	};
	// Blank slots share one texture, so 64 of them count as 1. In the 16-texture mesh the repeated
	// texture adds nothing and the blank adds one, giving 17: the blank is counted in the result
	// but not against the limit of 16. 104857600 bytes is the limit itself and still passes.
	const FPass Passes[] = {
		{"64 slots", Slots64, Plain, 1},
		{"a texture of 4096 px", Edge, Plain, 1},
		{"4097 px without the retexture limit", FourLarge, NoLimit, 4},
		{"16 textures, one of them twice, and a blank slot", Textures16, Plain, 17},
		{"exactly 100 MiB", Good, Plain, 1, 104857600},
	};
	for (const FPass& Pass : Passes)
	{
		TeskuGlbTesting::SetMeasuredSize(Pass.MeasuredSize);
		const TValueOrError<FTeskuGlbExport, FTeskuError> Result = FTeskuGlbExporter::Export({FTeskuGlbPart(Pass.Mesh)}, Pass.Options);
		ASSERT_TRUE(Result.HasValue()) << Pass.Name << ": " << Result.GetError().Message.ToUtf8();
		EXPECT_EQ(Result.GetValue().ColourTextures, Pass.ColourTextures) << Pass.Name;
		FTestGlbFile::KeepForValidator(Result.GetValue().Bytes, UTF8_TO_TCHAR(Pass.Name));
	}
	TeskuGlbTesting::SetMeasuredSize(-1);

	// Without usable UVs and with the automatic unwrap, the working copy is unwrapped: in a project
	// that enables the geometry processing plug-in the unwrap needs.
	const FString ProjectFile = Project.Path() / TEXT("Glb.uproject");
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("{\"FileVersion\": 3, \"Plugins\": [{\"Name\": \"MeshModelingToolsetExp\", \"Enabled\": true}]}"), *ProjectFile));
	// The export asks the current project whether the plug-in is enabled, so the project is
	// switched to the file just written.
	UE::Testing::SetProjectDir(ProjectFile);
	// Asserted first, so that a failed export below cannot be caused by the unwrap simply not
	// being available.
	ASSERT_TRUE(FTeskuGlbExporter::IsAutoUnwrapAvailable());
	// The same mesh was refused above with the plain options; only bAutoUv differs.
	const TValueOrError<FTeskuGlbExport, FTeskuError> Unwrapped = FTeskuGlbExporter::Export({FTeskuGlbPart(NoUvs)}, AutoUv);
	ASSERT_TRUE(Unwrapped.HasValue()) << Unwrapped.GetError().Message.ToUtf8();
	EXPECT_TRUE(Unwrapped.GetValue().bUnwrapped);
	// Contains is enough here, because the mesh has no material and a note about its blank texture
	// can stand beside this one.
	EXPECT_TRUE(Unwrapped.GetValue().Notes.Contains(TEXT("Unwrapped Upload (XAtlas) on the uploaded copy.")));
	EXPECT_FALSE(FTeskuGlbExporter::HasUsableUvs(*NoUvs->GetMeshDescription(0), 0)) << "the asset keeps its own UVs";
	FTestGlbFile::KeepForValidator(Unwrapped.GetValue().Bytes, TEXT("unwrapped"));
}

TEST_F(FGlbExportTest, PartsMergeBySlotNameWithoutCaseIntoTheFirstPartsName)
{
	UTexture2D* Texture = NewTexture(TEXT("T_Wood"), 4, 4);
	FLooksShape Shape = TwoSlotBox(FVector3f(40, 40, 40));
	// Only the Wood slot of the first part has a texture. The second part has no materials, so the
	// merged Wood slot has to take its texture from the first.
	UStaticMesh* First = NewMesh(TEXT("/Game/GlbTest/SM_First"), Shape, {TEXT("Wood"), TEXT("Metal")}, {TexturedMaterial(TEXT("MI_Wood"), Texture), nullptr});
	UStaticMesh* Second = NewMesh(TEXT("/Game/GlbTest/SM_Second"), Shape, {TEXT("WOOD"), TEXT("metal")});
	FTeskuGlbPart SecondPart(Second);
	// The boxes are 40 cm wide, so moving the second by 60 cm leaves a gap of 20 cm between them.
	SecondPart.Transform = FTransform(FVector(0, 60, 0));
	const TValueOrError<FTeskuGlbExport, FTeskuError> Result = FTeskuGlbExporter::Export({FTeskuGlbPart(First), SecondPart}, PlainOptions());
	ASSERT_TRUE(Result.HasValue()) << Result.GetError().Message.ToUtf8();
	FTestGlbFile::KeepForValidator(Result.GetValue().Bytes);
	// "WOOD" and "metal" join the slots of the first part and take over its spelling.
	EXPECT_EQ(Result.GetValue().Slots, (TArray<FString>{TEXT("Wood"), TEXT("Metal")}));
	EXPECT_EQ(Result.GetValue().BlankSlots, TArray<FString>{TEXT("Metal")});
	// 12 triangles from each box.
	EXPECT_EQ(Result.GetValue().Triangles, 24);
	// The wood texture and the blank one made for Metal.
	EXPECT_EQ(Result.GetValue().ColourTextures, 2);
	EXPECT_EQ(Result.GetValue().Notes.Last(), TEXT("No texture: a blank 4K texture is added so the mesh can be uploaded (Metal)."));
	const FTestGlbFile File = FTestGlbFile::Parse(Result.GetValue().Bytes);
	ASSERT_EQ(File.Array(TEXT("materials")).Num(), 2);
	// Four groups went in, two per part, and two primitives come out.
	ASSERT_EQ(File.Element(TEXT("meshes"), 0)->GetArrayField(TEXT("primitives")).Num(), 2) << "one section per slot";
	// The image made for a blank slot is named after the slot, with "_blank" added.
	EXPECT_EQ(File.Element(TEXT("images"), 1)->GetStringField(TEXT("name")), TEXT("Metal_blank"));
}

TEST_F(FGlbExportTest, ASingleSlotTakesEveryGroupAndTheGivenTextureAndAPartCanBringAnotherUvChannel)
{
	UTexture2D* Atlas = NewPatternTexture(TEXT("T_Atlas"), 4, 4);
	FLooksShape Shape = TwoSlotBox(FVector3f(40, 40, 40));
	UStaticMesh* Mesh = NewMesh(TEXT("/Game/GlbTest/SM_Assembly"), Shape, {TEXT("A"), TEXT("B")});
	// The atlas layout in channel 2, the default channel left empty.
	FMeshDescription* Description = Mesh->GetMeshDescription(0);
	TVertexInstanceAttributesRef<FVector2f> Uvs = FStaticMeshAttributes(*Description).GetVertexInstanceUVs();
	Uvs.SetNumChannels(3);
	for (const FVertexInstanceID Instance : Description->VertexInstances().GetElementIDs())
	{
		// Channel 2 is worked out from channel 0 before that is zeroed, so the two lines cannot
		// change places. Halving and adding 0.25 moves the range 0 to 1 into 0.25 to 0.75.
		Uvs.Set(Instance, 2, Uvs.Get(Instance, 0) * 0.5f + FVector2f(0.25f, 0.25f));
		Uvs.Set(Instance, 0, FVector2f::ZeroVector);
	}
	// The edits are made on the mesh description, so they have to be committed before the mesh is
	// built from them.
	Mesh->CommitMeshDescription(0);
	Mesh->Build(true);

	FTeskuGlbPart Part(Mesh);
	Part.UvChannel = 2;
	FTeskuGlbExportOptions Options = PlainOptions(TEXT("Assembly"));
	// Both groups go into one slot, whose name is "default" whatever the mesh calls its own slots.
	Options.bSingleSlot = true;
	// The mesh has no materials, so T_Atlas in the file can only come from this option. It also
	// keeps the slot from being blank.
	Options.SingleSlotTexture = Atlas;
	const TValueOrError<FTeskuGlbExport, FTeskuError> Result = FTeskuGlbExporter::Export({Part}, Options);
	ASSERT_TRUE(Result.HasValue()) << Result.GetError().Message.ToUtf8();
	FTestGlbFile::KeepForValidator(Result.GetValue().Bytes);
	EXPECT_EQ(Result.GetValue().Slots, TArray<FString>{TEXT("default")});
	EXPECT_TRUE(Result.GetValue().BlankSlots.IsEmpty());
	const FTestGlbFile File = FTestGlbFile::Parse(Result.GetValue().Bytes);
	ASSERT_EQ(File.Array(TEXT("images")).Num(), 1);
	EXPECT_EQ(File.Element(TEXT("images"), 0)->GetStringField(TEXT("name")), TEXT("T_Atlas"));
	const TSharedPtr<FJsonObject> Primitive = File.Element(TEXT("meshes"), 0)->GetArrayField(TEXT("primitives"))[0]->AsObject();
	const TArray<float> TexCoords = File.Floats((int32)Primitive->GetObjectField(TEXT("attributes"))->GetNumberField(TEXT("TEXCOORD_0")));
	ASSERT_FALSE(TexCoords.IsEmpty());
	// Coordinates from channel 0 would all sit at the edge of the square and fall outside this
	// window. The window is symmetric around 0.5, so the check does not depend on which way V
	// runs.
	for (const float Value : TexCoords) { EXPECT_TRUE(Value >= 0.25f && Value <= 0.75f) << Value; }
}

TEST_F(FGlbExportTest, TheBasicPlaneWithASmallTextureExportsUnderTheTextureJobsOptions)
{
	// The engine's plane is duplicated into a package of its own, because the lines below change
	// its slot name and material.
	UStaticMesh* Plane = DuplicateObject<UStaticMesh>(LoadObject<UStaticMesh>(nullptr, TEXT("/Engine/BasicShapes/Plane.Plane")), CreatePackage(TEXT("/Game/GlbTest/SM_Plane")), TEXT("SM_Plane"));
	ASSERT_NE(Plane, nullptr);
	Plane->GetStaticMaterials()[0].MaterialSlotName = TEXT("default");
	Plane->GetStaticMaterials()[0].MaterialInterface = TexturedMaterial(TEXT("MI_Plane"), NewTexture(TEXT("T_Small"), 4, 4));
	FTeskuGlbExportOptions AutoPbr;
	AutoPbr.Name = TEXT("Plane");
	// Two sets of options are tried: one without the retexture limits and the automatic unwrap,
	// and one that keeps every default apart from the name.
	AutoPbr.bRetextureLimits = false;
	AutoPbr.bAutoUv = false;
	FTeskuGlbExportOptions Retexture;
	Retexture.Name = TEXT("Plane");
	const FTeskuGlbExportOptions* Options[] = {&AutoPbr, &Retexture};
	for (const FTeskuGlbExportOptions* Used : Options)
	{
		const TValueOrError<FTeskuGlbExport, FTeskuError> Result = FTeskuGlbExporter::Export({FTeskuGlbPart(Plane)}, *Used);
		ASSERT_TRUE(Result.HasValue()) << Result.GetError().Message.ToUtf8();
		EXPECT_EQ(Result.GetValue().Slots, TArray<FString>{TEXT("default")});
		EXPECT_TRUE(Result.GetValue().BlankSlots.IsEmpty());
		FTestGlbFile::KeepForValidator(Result.GetValue().Bytes, Used == &AutoPbr ? TEXT("autopbr") : TEXT("retexture"));
	}

	// Without a texture the one slot is sent blank, said once.
	Plane->GetStaticMaterials()[0].MaterialInterface = nullptr;
	// The exporter's warnings are logged at Verbose, so the category is opened up for the capture
	// to see them.
	LogTesku.SetVerbosity(ELogVerbosity::Verbose);
	FLogCapture Log;
	UE::GLTFExporter::Testing::FBehaviour Warn;
	Warn.Warnings = {TEXT("something minor")};
	UE::GLTFExporter::Testing::SetBehaviour(Warn);
	const TValueOrError<FTeskuGlbExport, FTeskuError> Blank = FTeskuGlbExporter::Export({FTeskuGlbPart(Plane)}, Retexture);
	// Put back before the assert, which would leave the function on failure with the category
	// still verbose.
	LogTesku.SetVerbosity(ELogVerbosity::Log);
	ASSERT_TRUE(Blank.HasValue()) << Blank.GetError().Message.ToUtf8();
	EXPECT_EQ(Blank.GetValue().BlankSlots, TArray<FString>{TEXT("default")});
	EXPECT_EQ(Blank.GetValue().Notes, TArray<FString>{TEXT("No texture: a blank 4K texture is added so the mesh can be uploaded (default).")});
	// The blank texture counts as a colour texture.
	EXPECT_EQ(Blank.GetValue().ColourTextures, 1);
	EXPECT_TRUE(Log.Contains(TEXT("glTF export of Plane: something minor")));
	// One warning must give exactly one verbose line, with nothing else logged at that level.
	EXPECT_EQ(Log.Count(ELogVerbosity::Verbose, TEXT("LogTesku")), 1);
	FTestGlbFile::KeepForValidator(Blank.GetValue().Bytes, TEXT("blank"));
}

TEST_F(FGlbExportTest, CentringMovesOnlyGeometryWhoseOriginLiesOutsideItsGrownBoundsAndNamesAreMadeSafe)
{
	struct FCase
	{
		const char* Name;
		FVector Min;
		FVector Max;
		bool bMoves;
	};
	// The bounds grow by 5 % of the largest side. In the second case that side is 96, so the
	// margin is 4.8 and a minimum of 4 reaches past the origin. In the third it is 100, so the
	// margin is 5 and 5.1 stays short of it by 0.1. Being outside on one axis is enough to move.
	const FCase Cases[] = {
		{"around the origin", FVector(-50, -50, 0), FVector(50, 50, 100), false},
		{"the origin within 5 % of the largest side", FVector(4, 4, 4), FVector(100, 100, 100), false},
		{"just beyond that margin", FVector(5.1, 0, 0), FVector(100, 100, 100), true},
		{"far off to one side", FVector(500, 0, 0), FVector(600, 10, 10), true},
	};
	for (const FCase& Case : Cases)
	{
		FLooksShape Box = FLooksShape::Box(FVector3f(Case.Max - Case.Min));
		// Box starts at the origin, so it is shifted to put its lowest corner at Min.
		for (FVector3f& Position : Box.Positions) { Position += FVector3f(Case.Min); }
		FVector Offset;
		EXPECT_EQ(FTeskuGlbExporter::CentringOffset(Box.ToDescription(), Offset), Case.bMoves) << Case.Name;
		// The offset is minus the middle of the bounds, (-550, -5, -5) in the last case. It is
		// compared only when the function reports a move.
		if (Case.bMoves) { EXPECT_TRUE(Offset.Equals(-(Case.Min + Case.Max) / 2.0, 1e-4)) << Case.Name; }
	}
	FVector Untouched(1, 2, 3);
	// Geometry without positions has no bounds to centre, so the answer is false.
	EXPECT_FALSE(FTeskuGlbExporter::CentringOffset(FLooksShape().ToDescription(), Untouched));

	// Every character other than a letter, digit, underscore or hyphen becomes one underscore, and
	// runs are not joined: ")", the space and "#" give three.
	EXPECT_EQ(FTeskuGlbExporter::SafeName(TEXT("Chair (old) #2")), TEXT("Chair__old___2"));
	EXPECT_EQ(FTeskuGlbExporter::SafeName(TEXT("")), TEXT("mesh"));
	// The accented letter is replaced as well, so only plain ASCII letters are kept.
	EXPECT_EQ(FTeskuGlbExporter::SafeName(TEXT("Kärcher-x_1")), TEXT("K_rcher-x_1"));
	// Longer names are cut to 60 characters.
	EXPECT_EQ(FTeskuGlbExporter::SafeName(FString::ChrN(70, 'a')).Len(), 60);
}

namespace
{
	/** Side x Side cells of two triangles, 5000 cm along X from the origin, without UVs: large enough for the export's workers. */
	FLooksShape FarGrid(int32 Side)
	{
		FLooksShape Shape;
		// Side cells need Side + 1 points in each direction, 111 x 111 for a side of 110.
		// Neighbouring cells share their points, so the grid is one connected surface.
		for (int32 Y = 0; Y <= Side; ++Y)
		{
			for (int32 X = 0; X <= Side; ++X) { Shape.Positions.Add(FVector3f(5000.0f + X * 2.0f, Y * 2.0f, 0.0f)); }
		}
		for (int32 Y = 0; Y < Side; ++Y)
		{
			for (int32 X = 0; X < Side; ++X)
			{
				// The index of the cell's first point; the next row starts Side + 1 further on.
				const int32 Corner = Y * (Side + 1) + X;
				// With a side of 110 the first cell gives the triangles 0, 112, 1 and 0, 111, 112,
				// which share the diagonal from 0 to 112 and have the same winding.
				Shape.Corners.Append({Corner, Corner + Side + 2, Corner + 1, Corner, Corner + Side + 1, Corner + Side + 2});
				Shape.Groups.Append({0, 0});
			}
		}
		return Shape;
	}
}

TEST_F(FGlbExportTest, ALargeMeshIsRepairedAndEncodedOnWorkersWithTheSameFileAndNotesAndACancelStopsIt)
{
	// 110 x 110 cells: 24,200 triangles, away from the origin and without UVs, with a 1024 px base colour.
	UStaticMesh* Mesh = NewMesh(TEXT("/Game/GlbTest/SM_FarGrid"), FarGrid(110), {TEXT("Body")},
		{TexturedMaterial(TEXT("MI_FarGrid"), NewPatternTexture(TEXT("T_FarGrid"), 1024, 1024))});
	// Apart from the name the defaults are kept, and they allow the automatic unwrap this grid
	// without UVs needs.
	FTeskuGlbExportOptions Options;
	Options.Name = TEXT("FarGrid");
	const FSHAHash Source = FStaticMeshOperations::ComputeSHAHash(*Mesh->GetMeshDescription(0));

	// The reference: the same export done in place, as it is while an undo step is open.
	std::atomic<int32> OnWorkers{0};
	// The counters are atomic because the hook runs on whichever thread does the work.
	std::atomic<int32> OnGameThread{0};
	TeskuGlbTesting::SetBeforeWork([&OnWorkers, &OnGameThread] { ++(IsInGameThread() ? OnGameThread : OnWorkers); });
	// Starts out as an error so that it can be declared outside the block and still hold the
	// result once the transaction has closed.
	TValueOrError<FTeskuGlbExport, FTeskuError> InPlace = MakeError(FTeskuError::Internal(TEXT("not run")));
	{
		// The undo step is open only inside this block, so the second export below is free to use
		// workers.
		const FScopedTransaction Transaction(FText::FromString(TEXT("Export in place")));
		InPlace = FTeskuGlbExporter::Export({FTeskuGlbPart(Mesh)}, Options);
	}
	ASSERT_TRUE(InPlace.HasValue()) << InPlace.GetError().Message.ToUtf8();
	EXPECT_EQ(OnWorkers.load(), 0) << "nothing is handed to a worker while an undo step is open";

	const TValueOrError<FTeskuGlbExport, FTeskuError> Worked = FTeskuGlbExporter::Export({FTeskuGlbPart(Mesh)}, Options);
	ASSERT_TRUE(Worked.HasValue()) << Worked.GetError().Message.ToUtf8();
	EXPECT_EQ(OnWorkers.load(), 2) << "the repairs and checks, and the texture's PNG";
	EXPECT_EQ(OnGameThread.load(), 0);
	// The bytes must be identical, so the thread the work runs on may not affect the unwrap, the
	// PNG or the order in the file.
	EXPECT_TRUE(Worked.GetValue().Bytes == InPlace.GetValue().Bytes);
	EXPECT_EQ(Worked.GetValue().Notes, InPlace.GetValue().Notes);
	// Centring is noted before the unwrap, which fixes the order in which notes are added.
	EXPECT_EQ(Worked.GetValue().Notes, (TArray<FString>{TEXT("FarGrid's origin is away from its geometry, so it is uploaded centred on it."),
		TEXT("Unwrapped FarGrid (XAtlas) on the uploaded copy.")}));
	EXPECT_TRUE(Worked.GetValue().bCentred);
	EXPECT_TRUE(Worked.GetValue().bUnwrapped);
	// 110 x 110 cells of two triangles each.
	EXPECT_EQ(Worked.GetValue().Triangles, 24200);
	FTestGlbFile::KeepForValidator(Worked.GetValue().Bytes, TEXT("worked"));

	// A cancel of either piece of work ends the export with the cancelled error and changes nothing.
	for (const int32 CancelAt : {1, 2})
	{
		std::atomic<int32> Calls{0};
		// The hook runs before each piece of work, so 1 cancels the repairs and checks and 2
		// cancels the encoding of the PNG. It cancels by job kind because the test has no handle
		// to the job.
		TeskuGlbTesting::SetBeforeWork([&Calls, CancelAt] { if (++Calls == CancelAt) { CancelTeskuJobsOfKind(FTeskuGlbExporter::WorkJobKind()); } });
		const TValueOrError<FTeskuGlbExport, FTeskuError> Cancelled = FTeskuGlbExporter::Export({FTeskuGlbPart(Mesh)}, Options);
		ASSERT_TRUE(Cancelled.HasError()) << CancelAt;
		EXPECT_EQ(Cancelled.GetError().Kind, ETeskuErrorKind::Cancelled) << CancelAt;
		// No further piece is started once one has been cancelled.
		EXPECT_EQ(Calls.load(), CancelAt);
	}
	// The hook refers to local variables, so it must be gone before another export could call it.
	TeskuGlbTesting::SetBeforeWork(nullptr);
	EXPECT_EQ(FStaticMeshOperations::ComputeSHAHash(*Mesh->GetMeshDescription(0)), Source) << "the source is never changed";
	EXPECT_FALSE(FTeskuGlbExporter::MeshHasUvs(Mesh));
}

TEST_F(FGlbExportTest, ALargeFileIsPatchedOnAWorkerIntoTheSameFileAndACancelOfThatJobEndsTheExport)
{
	// 1600 px of noise: a PNG of about 10 MB, so the file and its image are too large to patch on the game thread.
	constexpr int32 Side = 1600;
	UTexture2D* Noise = NewTexture(TEXT("T_Noise"), Side, Side);
	TArray<uint8> Pixels;
	// Four bytes per pixel, 10,240,000 in all.
	Pixels.SetNumUninitialized(Side * Side * 4);
	// A fixed start value gives the same pixels on every run.
	uint32 State = 12345;
	for (uint8& Byte : Pixels)
	{
		// The multiplication wraps around at 32 bits, which is well defined for unsigned numbers.
		// The top byte is used because the low bits of such a generator repeat after a short
		// period, and a repeating pattern would let the PNG shrink below the size this test needs.
		State = State * 1664525u + 1013904223u;
		Byte = (uint8)(State >> 24);
	}
	Noise->Source.Init(Side, Side, 1, 1, TSF_BGRA8, Pixels.GetData());
	// The second material has no texture, so Slot1 is blank and its image has to be added to the
	// file too.
	UStaticMesh* Mesh = ManySlotMesh(TEXT("/Game/GlbTest/SM_Noise"), {TexturedMaterial(TEXT("MI_Noise"), Noise), TexturedMaterial(TEXT("MI_NoiseBlank"), nullptr)});
	// No UV check or unwrap is asked for, which leaves the PNG and the patching of the file as the
	// work to hand over.
	const FTeskuGlbExportOptions Options = PlainOptions(TEXT("Noise"));

	std::atomic<int32> OnWorkers{0};
	TeskuGlbTesting::SetBeforeWork([&OnWorkers] { OnWorkers += IsInGameThread() ? 0 : 1; });
	TValueOrError<FTeskuGlbExport, FTeskuError> InPlace = MakeError(FTeskuError::Internal(TEXT("not run")));
	{
		const FScopedTransaction Transaction(FText::FromString(TEXT("Export in place")));
		InPlace = FTeskuGlbExporter::Export({FTeskuGlbPart(Mesh)}, Options);
	}
	ASSERT_TRUE(InPlace.HasValue()) << InPlace.GetError().Message.ToUtf8();
	EXPECT_EQ(OnWorkers.load(), 0);
	// Checks the premise of the test: a smaller file might be patched on the game thread, and the
	// worker count below would then be wrong.
	ASSERT_GT(InPlace.GetValue().Bytes.Num(), 8 << 20);

	const TValueOrError<FTeskuGlbExport, FTeskuError> Worked = FTeskuGlbExporter::Export({FTeskuGlbPart(Mesh)}, Options);
	ASSERT_TRUE(Worked.HasValue()) << Worked.GetError().Message.ToUtf8();
	EXPECT_EQ(OnWorkers.load(), 2) << "the texture's PNG and the patched file; the blank slot's image was kept from the first export";
	EXPECT_TRUE(Worked.GetValue().Bytes == InPlace.GetValue().Bytes);
	EXPECT_EQ(Worked.GetValue().Notes, InPlace.GetValue().Notes);
	EXPECT_EQ(Worked.GetValue().Slots, InPlace.GetValue().Slots);
	EXPECT_EQ(Worked.GetValue().BlankSlots, (TArray<FString>{TEXT("Slot1")}));
	int32 Width = 0;
	int32 Height = 0;
	TArray<uint8> Decoded;
	const FTestGlbFile File = FTestGlbFile::Parse(Worked.GetValue().Bytes);
	const TSharedPtr<FJsonObject> Image = File.Element(TEXT("images"), 0);
	ASSERT_TRUE(File.Error.IsEmpty() && Image.IsValid()) << File.Error.ToUtf8();
	EXPECT_EQ(Image->GetStringField(TEXT("name")), TEXT("T_Noise"));
	// The image is reached through its buffer view, so this also checks that patching left the
	// view pointing at the right bytes.
	ASSERT_TRUE(DecodePng(File.ViewBytes((int32)Image->GetNumberField(TEXT("bufferView"))), Width, Height, Decoded));
	EXPECT_EQ(Width, Side);
	// PNG loses nothing, so every byte has to come back, alpha and channel order included.
	EXPECT_TRUE(Decoded == Pixels) << "the texture's own pixels";
	FTestGlbFile::KeepForValidator(Worked.GetValue().Bytes, TEXT("patched-on-worker"));

	std::atomic<int32> Calls{0};
	// The first call is the PNG and the second the patching, so the cancel arrives when the
	// exporter has already written its file.
	TeskuGlbTesting::SetBeforeWork([&Calls] { if (++Calls == 2) { CancelTeskuJobsOfKind(FTeskuGlbExporter::WorkJobKind()); } });
	const TValueOrError<FTeskuGlbExport, FTeskuError> Cancelled = FTeskuGlbExporter::Export({FTeskuGlbPart(Mesh)}, Options);
	TeskuGlbTesting::SetBeforeWork(nullptr);
	ASSERT_TRUE(Cancelled.HasError());
	EXPECT_EQ(Cancelled.GetError().Kind, ETeskuErrorKind::Cancelled);
	EXPECT_EQ(Calls.load(), 2);
	// Even this late a cancel has to clear away both the package and the written file.
	EXPECT_FALSE(AnyExportPackage());
	EXPECT_TRUE(ExportsFolderEmpty());
}

TEST_F(FGlbExportTest, UnwrappingALargeMeshForGoodRunsOnAWorkerAndAnEditMeanwhileIsKept)
{
	UStaticMesh* Mesh = NewMesh(TEXT("/Game/GlbTest/SM_BareGrid"), FarGrid(110));
	std::atomic<int32> OnWorkers{0};
	TeskuGlbTesting::SetBeforeWork([&OnWorkers] { OnWorkers += IsInGameThread() ? 0 : 1; });
	const TValueOrError<bool, FTeskuError> Unwrapped = FTeskuGlbExporter::UnwrapInPlace(Mesh);
	ASSERT_TRUE(Unwrapped.HasValue()) << Unwrapped.GetError().Message.ToUtf8();
	// The value tells that the mesh was really unwrapped, which MeshHasUvs confirms on the asset
	// itself. Unlike an export, this call changes the asset.
	EXPECT_TRUE(Unwrapped.GetValue());
	EXPECT_EQ(OnWorkers.load(), 1);
	EXPECT_TRUE(FTeskuGlbExporter::MeshHasUvs(Mesh));

	// The mesh is committed again on the game thread while its copy is unwrapped: that edit stays and the unwrap is called off.
	UStaticMesh* Other = NewMesh(TEXT("/Game/GlbTest/SM_BareGrid2"), FarGrid(110));
	// The commit runs later as a task of its own, so it holds the mesh weakly and does nothing if
	// the mesh is gone by then.
	const TWeakObjectPtr<UStaticMesh> Weak(Other);
	// The hook is called on the worker, but the mesh may be committed only on the game thread, so
	// the commit is posted there. It runs while UnwrapInPlace waits for its worker.
	TeskuGlbTesting::SetBeforeWork([Weak] { AsyncTask(ENamedThreads::GameThread, [Weak] { if (Weak.IsValid()) { Weak->CommitMeshDescription(0); } }); });
	// Each commit changes the revision, which shows that the mesh was edited even though the
	// commit left its geometry alone.
	const uint64 Before = Other->GetMeshRevision();
	const TValueOrError<bool, FTeskuError> Meanwhile = FTeskuGlbExporter::UnwrapInPlace(Other);
	TeskuGlbTesting::SetBeforeWork(nullptr);
	ASSERT_TRUE(Meanwhile.HasError());
	EXPECT_EQ(Meanwhile.GetError().Kind, ETeskuErrorKind::Cancelled);
	// Makes sure the commit did run during the unwrap; without it the cancelled result would have
	// some other cause.
	EXPECT_NE(Other->GetMeshRevision(), Before);
	EXPECT_FALSE(FTeskuGlbExporter::MeshHasUvs(Other)) << "the unwrapped copy was not written over the edit";

	// A cancel of the unwrap's worker changes nothing either.
	TeskuGlbTesting::SetBeforeWork([] { CancelTeskuJobsOfKind(FTeskuGlbExporter::WorkJobKind()); });
	// The same mesh can be used again because the attempt above left it without UVs.
	const TValueOrError<bool, FTeskuError> Cancelled = FTeskuGlbExporter::UnwrapInPlace(Other);
	TeskuGlbTesting::SetBeforeWork(nullptr);
	ASSERT_TRUE(Cancelled.HasError());
	EXPECT_EQ(Cancelled.GetError().Kind, ETeskuErrorKind::Cancelled);
	EXPECT_FALSE(FTeskuGlbExporter::MeshHasUvs(Other));
}

TEST_F(FGlbExportTest, ATextureEditedWhileItsPixelsAreHandedOverInPiecesIsEncodedAsEditedNeverAMix)
{
	// 2048 px: 16 MiB of source, handed to the encoding worker in two pieces with the loop running between them.
	UTexture2D* Texture = NewPatternTexture(TEXT("T_Pieces"), 2048, 2048);
	UStaticMesh* Mesh = ManySlotMesh(TEXT("/Game/GlbTest/SM_Pieces"), {TexturedMaterial(TEXT("MI_Pieces"), Texture)});
	const FTeskuGlbExportOptions Options = PlainOptions(TEXT("Pieces"));
	// The file of the unedited texture, needed further down to show that the edit makes a
	// difference.
	const TValueOrError<FTeskuGlbExport, FTeskuError> Before = FTeskuGlbExporter::Export({FTeskuGlbPart(Mesh)}, Options);
	ASSERT_TRUE(Before.HasValue()) << Before.GetError().Message.ToUtf8();

	// The source is replaced after the first piece was handed over, as an edit in a pass of the loop would.
	TArray<uint8> Edited;
	// The new source has the same size and format as the old one, so only its content or a change
	// of the source itself can give the edit away.
	Edited.Init(90, 2048 * 2048 * 4);
	int32 Pieces = 0;
	// Runs between two pieces. The first call swaps the source, so reading starts over; the second
	// call comes after the first piece of the new source. Without an edit, two pieces would give a
	// single call.
	TeskuGlbTesting::SetBetweenPixelSteps([Texture, &Edited, &Pieces] {
		if (++Pieces == 1) { Texture->Source.Init(2048, 2048, 1, 1, TSF_BGRA8, Edited.GetData()); }
	});
	const TValueOrError<FTeskuGlbExport, FTeskuError> During = FTeskuGlbExporter::Export({FTeskuGlbPart(Mesh)}, Options);
	// Cleared before the last export, which has to run undisturbed to serve as the reference.
	TeskuGlbTesting::SetBetweenPixelSteps(nullptr);
	ASSERT_TRUE(During.HasValue()) << During.GetError().Message.ToUtf8();
	EXPECT_EQ(Pieces, 2) << "after the first piece, and after the first piece of the edited source, read again from its start";

	const TValueOrError<FTeskuGlbExport, FTeskuError> After = FTeskuGlbExporter::Export({FTeskuGlbPart(Mesh)}, Options);
	ASSERT_TRUE(After.HasValue()) << After.GetError().Message.ToUtf8();
	// Without this difference, the comparison below would also hold if the edit had been missed.
	EXPECT_FALSE(After.GetValue().Bytes == Before.GetValue().Bytes) << "the edit changes the file";
	// A file mixing old and new pixels, or made from the old ones, would differ from the export
	// made after the edit.
	EXPECT_TRUE(During.GetValue().Bytes == After.GetValue().Bytes) << "the edited source, read again from its start";
	FTestGlbFile::KeepForValidator(During.GetValue().Bytes, TEXT("pieces"));
}
