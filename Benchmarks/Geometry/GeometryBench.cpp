// Editable meshes at the sizes agents reach, through the modelling commands in a headless editor:
// a boolean union of two spheres of about 100,000 triangles, a sphere remeshed to 1,000,000 and
// simplified back to 100,000, tessellated, and model_to_asset of a 200,000-triangle model of four
// slots (its colour guide and one convex hull); a Static Mesh asset made (in place, a reference)
// and copied back (as model_info and model_uv read assets) through the library. Prints each phase's wall time, the triangles it left and the process's memory
// high-water mark, and the longest game-thread stall: the commands work out the geometry on a job
// worker while the engine loop runs. The reference of each command, measured in the same run, is
// the same operation done in place on a copy by the library, as one game-thread call.
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuRunInTransaction.h"
#include "Components/DynamicMeshComponent.h"
#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "DynamicMeshActor.h"
#include "Editor.h"
#include "Editor/EditorBoot.h"
#include "Engine/StaticMesh.h"
#include "Engine/World.h"
#include "GeometryScript/CollisionFunctions.h"
#include "GeometryScript/CreateNewAssetUtilityFunctions.h"
#include "GeometryScript/MeshAssetFunctions.h"
#include "GeometryScript/MeshBooleanFunctions.h"
#include "GeometryScript/MeshPrimitiveFunctions.h"
#include "GeometryScript/MeshRemeshFunctions.h"
#include "GeometryScript/MeshSimplifyFunctions.h"
#include "GeometryScript/MeshSubdivideFunctions.h"
#include "Misc/Guid.h"
#include "Modelling/TeskuColourGuide.h"
#include "Modelling/TeskuModelling.h"
#include "Modelling/TeskuModellingTools.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Testing/PathsTesting.h"
#include "UDynamicMesh.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <cstdio>
#include <filesystem>

#include "../Support/BenchmarkClock.h"
#include "../Support/BenchmarkStallMeter.h"

namespace
{
	using UE::Benchmarks::PeakMiB;
	using UE::Geometry::FDynamicMesh3;
	double Now() { return UE::Benchmarks::NowSeconds(); }

	void Report(const char* Phase, double Seconds, int32 Triangles, const char* Outcome = "")
	{
		std::printf("%-44s %8.3f s  %10d triangles   peak memory %7.1f MiB  %s\n", Phase, Seconds, Triangles, PeakMiB(), Outcome);
	}

	UDynamicMesh* Sphere(int32 Rows, int32 Columns)
	{
		UDynamicMesh* Mesh = NewObject<UDynamicMesh>(GetTransientPackage());
		Mesh->EditMesh([](FDynamicMesh3& Edit) { Edit.Attributes()->EnableMaterialID(); });
		UGeometryScriptLibrary_MeshPrimitiveFunctions::AppendSphereLatLong(Mesh, FGeometryScriptPrimitiveOptions(), FTransform::Identity, 100, Rows, Columns);
		return Mesh;
	}

	/** A model of the open level showing the mesh, placed by the transform, with one slot per colour. */
	ADynamicMeshActor* PlaceModel(const TCHAR* Label, const FDynamicMesh3& Mesh, const FTransform& Transform, const TArray<FLinearColor>& Colours)
	{
		UWorld* World = GEditor->GetEditorWorldContext().World();
		FActorSpawnParameters Spawn;
		Spawn.SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::AlwaysSpawn;
		ADynamicMeshActor* Model = Cast<ADynamicMeshActor>(World->SpawnActor(ADynamicMeshActor::StaticClass(), &Transform, Spawn));
		Model->SetActorLabel(Label, true);
		Model->GetDynamicMeshComponent()->GetDynamicMesh()->SetMesh(Mesh);
		TArray<FTeskuModelSlot> Slots;
		for (const FLinearColor& Colour : Colours)
		{
			FTeskuModelSlot Slot;
			Slot.Name = FString::Printf(TEXT("slot_%d"), Slots.Num());
			Slot.Color = Colour;
			Slots.Add(Slot);
		}
		TeskuModelling::ApplyModelSlots(Model, Slots);
		return Model;
	}

	int32 TrianglesOf(const ADynamicMeshActor* Model) { return Model->GetDynamicMeshComponent()->GetDynamicMesh()->GetTriangleCount(); }

	/** Runs the command as one metered step; "ok" or its error's text, and the step's own longest stall. */
	std::string Command(UE::Benchmarks::FStallMeter& Meter, const char* Step, const TCHAR* Name, const TCHAR* Params)
	{
		TSharedPtr<FJsonObject> Parsed;
		FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(FString(Params)), Parsed);
		UE::Benchmarks::FStallMeter Own;
		const FTeskuEnvelope Envelope = Meter.Measure(Step, [&] {
			return Own.Measure(Step, [&] { return FTeskuCommandRegistry::Get().Execute(FName(Name), Parsed, ETeskuScope::Local, 600.0); });
		});
		const std::string Answer = Envelope.Ok() ? std::string("ok") : Envelope.ToString(false).ToUtf8();
		char Stall[64];
		std::snprintf(Stall, sizeof(Stall), ", longest stall %.1f ms", Own.WorstMilliseconds());
		return Answer + Stall;
	}

	/** The in-place reference: the library's call on a copy of the model's mesh, timed, not metered. */
	void Reference(const char* Phase, const ADynamicMeshActor* Model, TFunctionRef<void(UDynamicMesh&)> InPlace)
	{
		UDynamicMesh* Copy = NewObject<UDynamicMesh>(GetTransientPackage());
		Copy->SetMesh(Model->GetDynamicMeshComponent()->GetDynamicMesh()->GetMeshRef());
		const double Start = Now();
		InPlace(*Copy);
		Report(Phase, Now() - Start, Copy->GetTriangleCount(), "(reference: one game-thread call)");
	}
}

int main()
{
	const std::filesystem::path Root = std::filesystem::temp_directory_path() / ("tesku-geometry-bench-" + FGuid::NewGuid().ToString().ToUtf8());
	std::filesystem::create_directories(Root / "Content");
	UE::Testing::SetProjectDir(FString(Root.string()));
	UE::Editor::Boot(EEditorBootMode::HeadlessEditor);
	FTeskuCommandRegistry::Get().SetUndoHook(&RunInTransaction);
	TeskuModelling::RegisterModellingTools([]() {});
	UE::Benchmarks::FStallMeter Meter;

	// Two overlapping spheres of about 100,000 triangles each, placed so nothing lines up exactly.
	const FTransform Apart(FQuat(FVector(0.3, 0.5, 0.8).GetSafeNormal(), 0.37), FVector(61.3, 17.9, 9.7));
	ADynamicMeshActor* Left = PlaceModel(TEXT("Left"), Sphere(224, 224)->GetMeshRef(), FTransform::Identity, {FLinearColor::Red});
	ADynamicMeshActor* Right = PlaceModel(TEXT("Right"), Sphere(224, 224)->GetMeshRef(), Apart, {FLinearColor::Blue});
	Reference("boolean union, in place", Left, [&](UDynamicMesh& Mesh)
	{
		UDynamicMesh* Tool = NewObject<UDynamicMesh>(GetTransientPackage());
		Tool->SetMesh(Right->GetDynamicMeshComponent()->GetDynamicMesh()->GetMeshRef());
		FGeometryScriptMeshBooleanOptions Options;
		Options.bAllowEmptyResult = true;
		UGeometryScriptLibrary_MeshBooleanFunctions::ApplyMeshBoolean(&Mesh, FTransform::Identity, Tool, Apart, EGeometryScriptBooleanOperation::Union, Options);
	});
	double Start = Now();
	std::string Outcome = Command(Meter, "boolean union", TEXT("model_edit"), TEXT(R"({"actor": "Left", "op": "boolean", "tool": "Right", "operation": "union"})"));
	Report("model_edit boolean union of two 100,000", Now() - Start, TrianglesOf(Left), Outcome.c_str());

	Start = Now();
	UDynamicMesh* Made = Meter.Measure("sphere of about 100,000", [] { return Sphere(224, 224); });
	Report("sphere of about 100,000 triangles", Now() - Start, Made->GetTriangleCount());
	ADynamicMeshActor* Ball = PlaceModel(TEXT("Ball"), Made->GetMeshRef(), FTransform::Identity, {FLinearColor::Green});

	Reference("remesh to 1,000,000, in place", Ball, [](UDynamicMesh& Mesh)
	{
		FGeometryScriptUniformRemeshOptions Uniform;
		Uniform.TargetTriangleCount = 1000000;
		UGeometryScriptLibrary_RemeshingFunctions::ApplyUniformRemesh(&Mesh, FGeometryScriptRemeshOptions(), Uniform);
	});
	Start = Now();
	Outcome = Command(Meter, "remesh to 1,000,000", TEXT("model_edit"), TEXT(R"({"actor": "Ball", "op": "remesh", "triangle_count": 1000000})"));
	Report("model_edit remesh to 1,000,000", Now() - Start, TrianglesOf(Ball), Outcome.c_str());

	Reference("simplify to 100,000, in place", Ball, [](UDynamicMesh& Mesh)
		{ UGeometryScriptLibrary_MeshSimplifyFunctions::ApplySimplifyToTriangleCount(&Mesh, 100000, FGeometryScriptSimplifyMeshOptions()); });
	Start = Now();
	Outcome = Command(Meter, "simplify to 100,000", TEXT("model_edit"), TEXT(R"({"actor": "Ball", "op": "simplify", "triangle_count": 100000})"));
	Report("model_edit simplify to 100,000", Now() - Start, TrianglesOf(Ball), Outcome.c_str());

	Reference("tessellate level 2, in place", Ball, [](UDynamicMesh& Mesh) { UGeometryScriptLibrary_MeshSubdivideFunctions::ApplyUniformTessellation(&Mesh, 2); });
	Start = Now();
	Outcome = Command(Meter, "tessellate level 2", TEXT("model_edit"), TEXT(R"({"actor": "Ball", "op": "subdivide", "level": 2})"));
	Report("model_edit subdivide level 2", Now() - Start, TrianglesOf(Ball), Outcome.c_str());

	// No command makes an asset this way now (model_to_asset describes the mesh on its worker): in place, a reference.
	UDynamicMesh* Small = Sphere(224, 224);
	Start = Now();
	EGeometryScriptOutcomePins Pins;
	UStaticMesh* Asset = UGeometryScriptLibrary_CreateNewAssetFunctions::CreateNewStaticMeshAssetFromMesh(Small, TEXT("/Game/Bench/SM_Sphere"),
		FGeometryScriptCreateNewStaticMeshAssetOptions(), Pins);
	Report("new Static Mesh asset of 100,000, in place", Now() - Start, Small->GetTriangleCount(), "(reference: one game-thread call)");

	// The floor of a copy back: the same mesh copied from memory, with nothing to convert.
	Start = Now();
	UDynamicMesh* Floor = NewObject<UDynamicMesh>(GetTransientPackage());
	Floor->SetMesh(Small->GetMeshRef());
	const double FloorSeconds = Now() - Start;
	Report("copy of the same mesh in memory", FloorSeconds, Floor->GetTriangleCount(), "(reference: one game-thread call)");

	Start = Now();
	UDynamicMesh* Back = NewObject<UDynamicMesh>(GetTransientPackage());
	Meter.Measure("copy the asset back", [&] {
		UGeometryScriptLibrary_StaticMeshFunctions::CopyMeshFromStaticMeshV2(Asset, Back, FGeometryScriptCopyMeshFromAssetOptions(), FGeometryScriptMeshReadLOD(), Pins);
	});
	const double BackSeconds = Now() - Start;
	char AgainstFloor[96];
	std::snprintf(AgainstFloor, sizeof(AgainstFloor), "%.1fx the copy in memory (%.3f s, the reference)", BackSeconds / FMath::Max(FloorSeconds, 1e-6), FloorSeconds);
	Report("copy the asset back", BackSeconds, Back->GetTriangleCount(), AgainstFloor);

	// model_to_asset of a model of four slots by height: its colour guide and one hull of collision.
	UDynamicMesh* Guided = Sphere(317, 317);
	Guided->EditMesh([](FDynamicMesh3& Edit)
	{
		for (const int32 Tid : Edit.TriangleIndices())
		{
			Edit.Attributes()->GetMaterialID()->SetValue(Tid, FMath::Clamp((int32)((Edit.GetTriCentroid(Tid).Z + 100.0) / 50.0), 0, 3));
		}
	});
	ADynamicMeshActor* Vase = PlaceModel(TEXT("Vase"), Guided->GetMeshRef(), FTransform::Identity,
		{FLinearColor::Red, FLinearColor::Green, FLinearColor::Blue, FLinearColor::White});
	const TArray<FTeskuModelSlot> Slots = TeskuModelling::ReadModelSlots(Vase);
	Start = Now();
	const TArray<uint8> Pixels = TeskuModelling::BakeSlotColourGuide(Guided->GetMeshRef(), Slots, TeskuModelling::GuideSize);
	Report("colour guide 2048 x 2048, in place", Now() - Start, Guided->GetTriangleCount(), "(reference: one game-thread call)");
	UStaticMesh* HullAsset = NewObject<UStaticMesh>(CreatePackage(TEXT("/Temp/Bench/SM_Hull")), TEXT("SM_Hull"), RF_Transient);
	FGeometryScriptCollisionFromMeshOptions Collision;
	Collision.Method = EGeometryScriptCollisionGenerationMethod::ConvexHulls;
	Start = Now();
	UGeometryScriptLibrary_CollisionFunctions::SetStaticMeshCollisionFromMesh(Guided, HullAsset, Collision, FGeometryScriptSetStaticMeshCollisionOptions());
	Report("one hull of at most 25 faces, in place", Now() - Start, Guided->GetTriangleCount(), "(reference: one game-thread call)");
	Start = Now();
	Outcome = Command(Meter, "model_to_asset with guide and hull", TEXT("model_to_asset"), TEXT(R"({"actor": "Vase", "asset_path": "/Game/Bench/SM_Vase"})"));
	Report("model_to_asset: guide and one hull", Now() - Start, TrianglesOf(Vase), Outcome.c_str());
	Meter.Print();

	UE::Testing::ResetProjectDir();
	std::error_code Ignored;
	std::filesystem::remove_all(Root, Ignored);
	return 0;
}
