// The upload GLB at the size the service takes: a 1,000,000-triangle mesh in eight slots, four of
// them with a 4096 x 4096 base-colour texture and four blank. Prints the export's wall time, the
// file's size and the process's memory high-water mark.
#include "CoreMinimal.h"
#include "Engine/StaticMesh.h"
#include "Engine/Texture2D.h"
#include "Export/TeskuGlbExporter.h"
#include "Materials/Material.h"
#include "Materials/MaterialExpressionTextureSampleParameter2D.h"
#include "Materials/MaterialInstanceConstant.h"
#include "MeshDescription.h"
#include "Misc/Guid.h"
#include "StaticMeshAttributes.h"
#include "Testing/PathsTesting.h"
#include "UObject/Package.h"

#include <cstdio>
#include <filesystem>

#include "../Support/BenchmarkClock.h"

namespace
{
	// 708 x 708 quads of two triangles: 1,002,528 triangles, in eight bands of rows.
	constexpr int32 GridQuads = 708;
	constexpr int32 Slots = 8;
	constexpr int32 TextureSide = 4096;

	UStaticMesh* GridMesh(const TArray<UMaterialInterface*>& Materials)
	{
		UStaticMesh* Mesh = NewObject<UStaticMesh>(CreatePackage(TEXT("/Game/Bench/SM_Ground")), TEXT("SM_Ground"), RF_Public | RF_Standalone);
		FMeshDescription& Description = *Mesh->CreateMeshDescription(0);
		FStaticMeshAttributes Attributes(Description);
		TArray<FPolygonGroupID> Groups;
		for (int32 Slot = 0; Slot < Slots; ++Slot)
		{
			Groups.Add(Description.CreatePolygonGroup());
			const FName Name(*FString::Printf(TEXT("Band%d"), Slot));
			Attributes.GetPolygonGroupMaterialSlotNames()[Groups.Last()] = Name;
			Mesh->GetStaticMaterials().Add(FStaticMaterial(Materials[Slot], Name, Name));
		}
		TArray<FVertexInstanceID> Instances;
		for (int32 Y = 0; Y <= GridQuads; ++Y)
		{
			for (int32 X = 0; X <= GridQuads; ++X)
			{
				const FVertexID Vertex = Description.CreateVertex();
				Attributes.GetVertexPositions()[Vertex] = FVector3f(X * 10.0f, Y * 10.0f, FMath::Sin(X * 0.1f) * 50.0f);
				const FVertexInstanceID Instance = Description.CreateVertexInstance(Vertex);
				Attributes.GetVertexInstanceUVs()[Instance] = FVector2f(float(X) / GridQuads, float(Y) / GridQuads);
				Instances.Add(Instance);
			}
		}
		auto At = [&](int32 X, int32 Y) { return Instances[Y * (GridQuads + 1) + X]; };
		for (int32 Y = 0; Y < GridQuads; ++Y)
		{
			const FPolygonGroupID Group = Groups[FMath::Min(Y * Slots / GridQuads, Slots - 1)];
			for (int32 X = 0; X < GridQuads; ++X)
			{
				const FVertexInstanceID First[3] = {At(X, Y), At(X + 1, Y + 1), At(X + 1, Y)};
				const FVertexInstanceID Second[3] = {At(X, Y), At(X, Y + 1), At(X + 1, Y + 1)};
				Description.CreateTriangle(Group, TArrayView<const FVertexInstanceID>(First, 3));
				Description.CreateTriangle(Group, TArrayView<const FVertexInstanceID>(Second, 3));
			}
		}
		Mesh->CommitMeshDescription(0);
		Mesh->Build(true);
		return Mesh;
	}

	UTexture2D* GradientTexture(int32 Index)
	{
		const FString Name = FString::Printf(TEXT("T_Band%d"), Index);
		UTexture2D* Texture = NewObject<UTexture2D>(CreatePackage(*(TEXT("/Game/Bench/") + Name)), *Name, RF_Public | RF_Standalone);
		TArray<uint8> Pixels;
		Pixels.SetNumUninitialized(TextureSide * TextureSide * 4);
		for (int32 Y = 0; Y < TextureSide; ++Y)
		{
			for (int32 X = 0; X < TextureSide; ++X)
			{
				uint8* Pixel = &Pixels[(Y * TextureSide + X) * 4];
				Pixel[0] = (uint8)(X >> 4);
				Pixel[1] = (uint8)(Y >> 4);
				Pixel[2] = (uint8)(Index * 60);
				Pixel[3] = 255;
			}
		}
		Texture->Source.Init(TextureSide, TextureSide, 1, 1, TSF_BGRA8, Pixels.GetData());
		return Texture;
	}
}

int main()
{
	const std::filesystem::path Root = std::filesystem::temp_directory_path() / ("tesku-glb-export-bench-" + FGuid::NewGuid().ToString().ToUtf8());
	std::filesystem::create_directories(Root / "Content");
	UE::Testing::SetProjectDir(FString(Root.string()));

	UMaterial* Parent = NewObject<UMaterial>(CreatePackage(TEXT("/Game/Bench/M_Parent")), TEXT("M_Parent"), RF_Public | RF_Standalone);
	UMaterialExpressionTextureSampleParameter2D* BaseColor = NewObject<UMaterialExpressionTextureSampleParameter2D>(Parent);
	BaseColor->ParameterName = TEXT("BaseColor");
	Parent->AddExpression(BaseColor);
	TArray<UMaterialInterface*> Materials;
	for (int32 Slot = 0; Slot < Slots; ++Slot)
	{
		const FString Name = FString::Printf(TEXT("MI_Band%d"), Slot);
		UMaterialInstanceConstant* Instance = NewObject<UMaterialInstanceConstant>(CreatePackage(*(TEXT("/Game/Bench/") + Name)), *Name, RF_Public | RF_Standalone);
		Instance->SetParentEditorOnly(Parent);
		if (Slot % 2 == 0) { Instance->SetTextureParameterValueEditorOnly(FMaterialParameterInfo(TEXT("BaseColor")), GradientTexture(Slot)); }
		Materials.Add(Instance);
	}
	UStaticMesh* Mesh = GridMesh(Materials);
	std::printf("mesh: %d triangles in %d slots, 4 textures of %d px, 4 blank slots\n", Mesh->GetMeshDescription(0)->Triangles().Num(), Slots, TextureSide);

	FTeskuGlbExportOptions Options;
	Options.Name = TEXT("Ground");
	Options.bAutoUv = false;
	const double Start = UE::Benchmarks::NowSeconds();
	const TValueOrError<FTeskuGlbExport, FTeskuError> Result = FTeskuGlbExporter::Export({FTeskuGlbPart(Mesh)}, Options);
	const double Seconds = UE::Benchmarks::NowSeconds() - Start;
	int32 Failed = 0;
	if (Result.HasValue())
	{
		std::printf("%-52s %8.3f s  file %7.1f MiB   peak memory %7.1f MiB\n", "upload GLB of 1,000,000 triangles and 8 slots", Seconds,
			Result.GetValue().Bytes.Num() / 1048576.0, UE::Benchmarks::PeakMiB());
	}
	else
	{
		std::printf("export failed after %.3f s: %s (%s)\n", Seconds, TCHAR_TO_UTF8(*Result.GetError().Message), TCHAR_TO_UTF8(*Result.GetError().Code));
		++Failed;
	}
	std::error_code Ignored;
	std::filesystem::remove_all(Root, Ignored);
	return Failed;
}
