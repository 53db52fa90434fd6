// UV layouts at the sizes uploads reach: the layout check over 1,000,000 triangles of an unwrapped
// grid (on a job worker, as uv_check runs it) and over 262,144 long slivers whose boxes each cover
// the whole square (the case a plain grid would fill every cell with), the upload's unwrap with the
// static-mesh generator on 200,000 triangles with corners of their own (on a job worker, as the
// upload runs it) and its check of the result (on a worker, as the upload's repairs run it), and
// model_uv's automatic charts on a 200,000-triangle sphere model in a headless editor (on a job
// worker); beside the first, the same check in one call and one plain pass over the same faces as
// its references, beside the unwrap the generator in one call, beside the charts the engine's call
// in place. Prints each phase's wall time, its answer and the process's memory high-water mark,
// and the longest game-thread stall of the metered steps.
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuRunInTransaction.h"
#include "Components/DynamicMeshComponent.h"
#include "Dom/JsonObject.h"
#include "DynamicMeshActor.h"
#include "Editor.h"
#include "Editor/EditorBoot.h"
#include "Engine/World.h"
#include "Misc/Guid.h"
#include "Modelling/TeskuModellingTools.h"
#include "Modelling/TeskuUvTools.h"
#include "Testing/PathsTesting.h"
#include "CoreMinimal.h"
#include "Export/TeskuGlbExporter.h"
#include "Export/TeskuTextureInputChecks.h"
#include "Export/TeskuUvValidation.h"
#include "GeometryScript/MeshPrimitiveFunctions.h"
#include "GeometryScript/MeshUVFunctions.h"
#include "MeshDescription.h"
#include "StaticMeshAttributes.h"
#include "StaticMeshOperations.h"
#include "UDynamicMesh.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <cstdio>
#include <filesystem>

#include "../Support/BenchmarkClock.h"
#include "../Support/BenchmarkStallMeter.h"
#include "../../Tests/Support/TestSoupMesh.h"
#include "../../Tests/Support/TestUvGrid.h"

namespace
{
	using UE::Benchmarks::PeakMiB;
	double Now() { return UE::Benchmarks::NowSeconds(); }

	void Report(const char* Phase, double Seconds, int32 Triangles, const FString& Answer)
	{
		std::printf("%-44s %8.3f s  %10d triangles   peak memory %7.1f MiB   %s\n", Phase, Seconds, Triangles, PeakMiB(),
			Answer.IsEmpty() ? "passes" : TCHAR_TO_UTF8(*Answer));
	}

	FTeskuUvFace Face(int32 Number, double U0, double V0, double U1, double V1, double U2, double V2) { return FTeskuUvFace::Of(Number, U0, V0, U1, V1, U2, V2); }

	/** Thin triangles from the lower left to the upper right corner, fanned so that they only touch there. */
	TArray<FTeskuUvFace> Slivers(int32 Count)
	{
		TArray<FTeskuUvFace> Faces;
		Faces.Reserve(Count);
		for (int32 Index = 0; Index < Count; ++Index)
		{
			// Each reaches from (0, 0) to the top or right border and back through (1, 1): its box is the square.
			const double T = (Index + 0.5) / Count;
			Faces.Add(Face(Index, 0.0, 0.0, 1.0, 1.0, T < 0.5 ? 2.0 * T : 1.0, T < 0.5 ? 1.0 : 2.0 - 2.0 * T));
		}
		return Faces;
	}

}

int main()
{
	const std::filesystem::path Root = std::filesystem::temp_directory_path() / ("tesku-uv-layout-bench-" + FGuid::NewGuid().ToString().ToUtf8());
	std::filesystem::create_directories(Root / "Content");
	UE::Testing::SetProjectDir(FString(Root.string()));
	UE::Editor::Boot(EEditorBootMode::HeadlessEditor);
	FTeskuCommandRegistry::Get().SetUndoHook(&RunInTransaction);
	TeskuModelling::RegisterModellingTools(&TeskuUvTools::RegisterUvTools);
	UE::Benchmarks::FStallMeter Meter;
	{
		const TSharedRef<const TArray<FTeskuUvFace>, ESPMode::ThreadSafe> Shared = MakeShared<const TArray<FTeskuUvFace>, ESPMode::ThreadSafe>(UE::Tests::UvGrid(707));
		const TArray<FTeskuUvFace>& Faces = *Shared;
		const double Start = Now();
		const TValueOrError<FString, FTeskuError> Checked = Meter.Measure("check of an unwrapped grid", [&] { return TeskuUv::ValidateUvsOnWorker(Shared); });
		Report("check of an unwrapped grid, on a worker", Now() - Start, Faces.Num(), Checked.HasError() ? Checked.GetError().Message : Checked.GetValue());
		const double CallStart = Now();
		const FString Answer = TeskuUv::ValidateUvs(Faces, TeskuUv::GridSize(Faces.Num()));
		Report("reference: the same check in one call", Now() - CallStart, Faces.Num(), Answer);
		// The floor any check has: one pass over the same faces, reading every corner.
		const double PassStart = Now();
		const int32 Mirrored = TeskuUv::CountMirroredFaces(Faces);
		Report("reference: one pass over the faces", Now() - PassStart, Faces.Num(), FString::Printf(TEXT("%d mirrored"), Mirrored));
	}
	{
		const TArray<FTeskuUvFace> Faces = Slivers(262144);
		const double Start = Now();
		const FString Answer = Meter.Measure("check of whole-square slivers", [&] { return TeskuUv::ValidateUvs(Faces, TeskuUv::GridSize(Faces.Num())); });
		Report("check of whole-square slivers", Now() - Start, Faces.Num(), Answer);
	}
	{
		// 317 x 317 cells of two triangles: 200,978 triangles.
		FMeshDescription Mesh = UE::Tests::SoupMesh(317, 0.1f);
		{
			const FMeshDescription Copy = Mesh;
			TMap<FVertexInstanceID, FVector2D> Coordinates;
			const double CallStart = Now();
			const bool bMade = FStaticMeshOperations::GenerateUV(Copy, FGenerateUVOptions(), Coordinates);
			Report("reference: the generator in one call", Now() - CallStart, Copy.Triangles().Num(), bMade ? FString() : FString(TEXT("failed")));
		}
		const double Start = Now();
		const TValueOrError<void, FTeskuError> Unwrapped = Meter.Measure("UV generator", [&] { return FTeskuGlbExporter::AutoUnwrap(Mesh, 0, 1024); });
		Report("unwrap, corners of their own, on a worker", Now() - Start, Mesh.Triangles().Num(), Unwrapped.HasError() ? Unwrapped.GetError().Message : FString());
		const double CheckStart = Now();
		FString Answer;
		Meter.Measure("upload check", [&]
		{
			return FTeskuGlbExporter::RunOffGameThread(TEXT("Checking the upload"), true, [&](const TFunction<bool()>&) { Answer = TeskuUv::TextureInputError(Mesh, 0, TEXT("Soup")); });
		});
		Report("upload check of the result, on a worker", Now() - CheckStart, Mesh.Triangles().Num(), Answer);
	}
	{
		UDynamicMesh* Sphere = NewObject<UDynamicMesh>(GetTransientPackage());
		UGeometryScriptLibrary_MeshPrimitiveFunctions::AppendSphereLatLong(Sphere, FGeometryScriptPrimitiveOptions(), FTransform::Identity, 100, 316, 316);
		{
			UDynamicMesh* Copy = NewObject<UDynamicMesh>(GetTransientPackage());
			Copy->SetMesh(Sphere->GetMeshRef());
			UGeometryScriptDebug* Debug = NewObject<UGeometryScriptDebug>(GetTransientPackage());
			const double CallStart = Now();
			UGeometryScriptLibrary_MeshUVFunctions::AutoGenerateXAtlasMeshUVs(Copy, 0, FGeometryScriptXAtlasOptions(), Debug);
			Report("reference: the engine's charts in one call", Now() - CallStart, Copy->GetTriangleCount(), Debug->FirstErrorText());
		}
		FActorSpawnParameters Spawn;
		Spawn.SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::AlwaysSpawn;
		const FTransform Placed = FTransform::Identity;
		ADynamicMeshActor* Model = Cast<ADynamicMeshActor>(GEditor->GetEditorWorldContext().World()->SpawnActor(ADynamicMeshActor::StaticClass(), &Placed, Spawn));
		Model->SetActorLabel(TEXT("Ball"), true);
		Model->GetDynamicMeshComponent()->GetDynamicMesh()->SetMesh(Sphere->GetMeshRef());
		const TSharedPtr<FJsonObject> Params = MakeShared<FJsonObject>();
		Params->SetStringField(TEXT("actor"), TEXT("Ball"));
		Params->SetStringField(TEXT("method"), TEXT("xatlas"));
		const double Start = Now();
		const FTeskuEnvelope Envelope = Meter.Measure("automatic charts", [&] { return FTeskuCommandRegistry::Get().Execute(FName(TEXT("model_uv")), Params, ETeskuScope::Local, 600.0); });
		Report("model_uv automatic charts, on a worker", Now() - Start, Model->GetDynamicMeshComponent()->GetDynamicMesh()->GetTriangleCount(),
			Envelope.Ok() ? FString() : Envelope.ToString(false));
	}
	Meter.Print();

	UE::Editor::Shutdown();
	std::error_code Ignored;
	std::filesystem::remove_all(Root, Ignored);
	return 0;
}
