// The material fingerprint at an imported mesh's largest size, which the retexture state computes
// for a selected mesh on every get_state: a 1,000,000-triangle mesh with eight slots, each showing
// a chain of two instances (texture, vector and scalar overrides) over one base material. Prints
// the wall time of the first and of later fingerprints beside the goal, the hash of the whole
// description (what every fingerprint paid before the mesh's values were kept) as the reference
// measured in the same run, a fingerprint after the mesh changed, the same read in one go (what the
// first fingerprint held the game thread for before it was read in steps), the process's memory
// high-water mark and the longest game-thread stall.
#include "CoreMinimal.h"
#include "Engine/StaticMesh.h"
#include "Engine/Texture2D.h"
#include "Materials/Material.h"
#include "Materials/MaterialInstanceConstant.h"
#include "Misc/Guid.h"
#include "Misc/Paths.h"
#include "StaticMeshOperations.h"
#include "Testing/PathsTesting.h"
#include "Mesh/TeskuStepwiseDigests.h"
#include "Texture/TeskuMeshTarget.h"
#include "StaticMeshAttributes.h"
#include "UObject/Package.h"

#include <cstdio>
#include <filesystem>
#include <limits>

#include "../Support/BenchmarkClock.h"
#include "../Support/BenchmarkGridMesh.h"
#include "../Support/BenchmarkStallMeter.h"

namespace
{
	constexpr int32 Slots = 8;
	constexpr int32 Repeats = 5;

	template <class T>
	T* NewAsset(const FString& PackageName)
	{
		return NewObject<T>(CreatePackage(*PackageName), FName(*FPaths::GetBaseFilename(PackageName)), RF_Public | RF_Standalone);
	}

	UMaterialInstanceConstant* NewInstance(const FString& PackageName, UMaterialInterface* Parent)
	{
		UMaterialInstanceConstant* Instance = NewAsset<UMaterialInstanceConstant>(PackageName);
		Instance->SetParentEditorOnly(Parent);
		return Instance;
	}
}

int main()
{
	const std::filesystem::path Root = std::filesystem::temp_directory_path() / ("tesku-fingerprint-bench-" + FGuid::NewGuid().ToString().ToUtf8());
	std::filesystem::create_directories(Root / "Content");
	UE::Testing::SetProjectDir(FString(Root.string()));

	UStaticMesh* Mesh = UE::Benchmarks::GridMesh(TEXT("/Game/Bench/SM_Ground"), TEXT("SM_Ground"), UE::Benchmarks::MillionTriangleGridQuads, 1.0f);
	UMaterial* Base = NewAsset<UMaterial>(TEXT("/Game/Bench/M_Base"));
	Mesh->GetStaticMaterials().Reset();
	for (int32 Slot = 0; Slot < Slots; ++Slot)
	{
		UTexture2D* Texture = NewAsset<UTexture2D>(FString::Printf(TEXT("/Game/Bench/T_Slot%d"), Slot));
		Texture->Source.Init(64, 64, 1, 1, TSF_BGRA8);
		UMaterialInstanceConstant* Parent = NewInstance(FString::Printf(TEXT("/Game/Bench/MI_Parent%d"), Slot), Base);
		Parent->SetTextureParameterValueEditorOnly(FMaterialParameterInfo(TEXT("BaseColor")), Texture);
		Parent->SetScalarParameterValueEditorOnly(FMaterialParameterInfo(TEXT("Roughness")), 0.5f);
		UMaterialInstanceConstant* Child = NewInstance(FString::Printf(TEXT("/Game/Bench/MI_Child%d"), Slot), Parent);
		Child->SetVectorParameterValueEditorOnly(FMaterialParameterInfo(TEXT("BaseColorTint")), FLinearColor(0.8f, 0.7f, 0.6f, 1.0f));
		Child->SetScalarParameterValueEditorOnly(FMaterialParameterInfo(TEXT("Metallic")), 0.1f * Slot);
		const FName SlotName(*FString::Printf(TEXT("Part%d"), Slot));
		Mesh->GetStaticMaterials().Add(FStaticMaterial(Child, SlotName, SlotName));
	}
	const int64 Triangles = Mesh->GetMeshDescription(0)->Triangles().Num();
	std::printf("mesh: %lld triangles, %d slots of two-instance chains\n", (long long)Triangles, Mesh->GetStaticMaterials().Num());

	UE::Benchmarks::FStallMeter Meter;
	const FTeskuMeshTarget Target = FTeskuMeshTarget::FromMesh(Mesh);
	double Start = UE::Benchmarks::NowSeconds();
	const FString First = Meter.Measure("first fingerprint", [&Target] { return Target.MaterialFingerprint(); });
	const double FirstTime = UE::Benchmarks::NowSeconds() - Start;
	Start = UE::Benchmarks::NowSeconds();
	bool bStable = true;
	for (int32 Repeat = 0; Repeat < Repeats; ++Repeat) { bStable &= Meter.Measure("later fingerprint", [&Target] { return Target.MaterialFingerprint(); }) == First; }
	const double Later = (UE::Benchmarks::NowSeconds() - Start) / Repeats;

	// The reference: the SHA-1 of the same description, the digest the fingerprint took before (same bytes).
	Start = UE::Benchmarks::NowSeconds();
	const FString Hash = FStaticMeshOperations::ComputeSHAHash(*Mesh->GetMeshDescription(0), false).ToString();
	const double Reference = UE::Benchmarks::NowSeconds() - Start;
	std::printf("%-40s %9.3f ms   goal <= 100 ms  %s;  reference: SHA-1 of the description %.3f ms   peak memory %7.1f MiB\n", "first fingerprint",
		FirstTime * 1000.0, FirstTime <= 0.1 ? "met" : "MISSED", Reference * 1000.0, UE::Benchmarks::PeakMiB());
	std::printf("%-40s %9.3f ms   goal <= 10 ms  %s\n", "each later fingerprint", Later * 1000.0, Later <= 0.01 ? "met" : "MISSED");

	// A change of the mesh is seen: the next fingerprint hashes again and differs.
	FStaticMeshAttributes(*Mesh->GetMeshDescription(0)).GetVertexPositions()[FVertexID(0)] += FVector3f(1.0f, 0.0f, 0.0f);
	Mesh->CommitMeshDescription(0);
	Start = UE::Benchmarks::NowSeconds();
	const FString Changed = Meter.Measure("fingerprint after a commit", [&Target] { return Target.MaterialFingerprint(); });
	std::printf("%-40s %9.3f ms   %s\n", "fingerprint after a commit", (UE::Benchmarks::NowSeconds() - Start) * 1000.0, Changed != First ? "changed" : "UNCHANGED");

	// The reference for the stepped read: the same first fingerprint read in one go (outside the stall meter).
	Tesku::Private::StepwiseDigests::SetMinTrianglesForTesting(std::numeric_limits<int32>::max());
	Mesh->CommitMeshDescription(0);
	Start = UE::Benchmarks::NowSeconds();
	const FString InOneGo = Target.MaterialFingerprint();
	std::printf("%-40s %9.3f ms   (reference: the stall the first fingerprint was, all of it)  %s\n", "fingerprint read in one go",
		(UE::Benchmarks::NowSeconds() - Start) * 1000.0, InOneGo == Changed ? "same" : "DIFFERENT");
	Tesku::Private::StepwiseDigests::SetMinTrianglesForTesting(0);
	std::printf("  fingerprint %s (SHA-1 of the description %s)\n", TCHAR_TO_UTF8(*First), TCHAR_TO_UTF8(*Hash.Left(8)));
	Meter.Print();

	std::error_code Ignored;
	std::filesystem::remove_all(Root, Ignored);
	return First.Len() == 40 && bStable && Changed != First && InOneGo == Changed ? 0 : 1;
}
