// The upload GLB at the size the service takes: a 1,000,000-triangle mesh in eight slots, four of
// them with a 4096 x 4096 base-colour texture and four blank. Prints the export's wall time, the
// file's size, the export's own memory peak (above what the set-up holds) beside its goal of 8x
// the file, and the process's memory high-water mark. Then the export_glb command of a mesh of a
// few thousand triangles with a blank slot, through the command registry of a headless editor:
// its first and later calls beside the goal, with the same export of a textured slot as the
// reference measured in the same run; and the longest game-thread stall of the steps. The large
// export is measured again with its working copy read in one step, as the reference for its wall
// time and its longest stall.
#include "Commands/TeskuCommandRegistry.h"
#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Editor/EditorBoot.h"
#include "Engine/StaticMesh.h"
#include "Engine/Texture2D.h"
#include "Export/TeskuGlbExportTesting.h"
#include "Export/TeskuGlbExporter.h"
#include "Materials/Material.h"
#include "Materials/MaterialExpressionTextureSampleParameter2D.h"
#include "Materials/MaterialInstanceConstant.h"
#include "MeshDescription.h"
#include "Misc/Guid.h"
#include "StaticMeshAttributes.h"
#include "TeskuEditorCommands.h"
#include "Testing/PathsTesting.h"
#include "UObject/Package.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "../Support/BenchmarkClock.h"
#include "../Support/BenchmarkMemory.h"
#include "../Support/BenchmarkStallMeter.h"

namespace
{
	// 708 x 708 quads of two triangles: 1,002,528 triangles, in eight bands of rows.
	constexpr int32 LargeGridQuads = 708;
	// 40 x 40 quads: 3,200 triangles.
	constexpr int32 SmallGridQuads = 40;
	constexpr int32 CommandRepeats = 3;
	constexpr int32 Slots = 8;
	constexpr int32 TextureSide = 4096;

	/** With TESKU_GLB_DIR set, each file the benchmark makes is kept there too, to compare two builds' files. */
	void KeepFile(const std::filesystem::path& From, const char* Name)
	{
		const char* Folder = std::getenv("TESKU_GLB_DIR");
		if (!Folder || !*Folder) { return; }
		std::error_code Ignored;
		std::filesystem::create_directories(Folder, Ignored);
		std::filesystem::copy_file(From, std::filesystem::path(Folder) / Name, std::filesystem::copy_options::overwrite_existing, Ignored);
	}

	void KeepBytes(const TArray<uint8>& Bytes, const char* Name)
	{
		const char* Folder = std::getenv("TESKU_GLB_DIR");
		if (!Folder || !*Folder) { return; }
		std::error_code Ignored;
		std::filesystem::create_directories(Folder, Ignored);
		if (FILE* File = std::fopen((std::filesystem::path(Folder) / Name).c_str(), "wb"))
		{
			std::fwrite(Bytes.GetData(), 1, (size_t)Bytes.Num(), File);
			std::fclose(File);
		}
	}

	UStaticMesh* GridMesh(const TCHAR* PackageName, const TCHAR* Name, int32 GridQuads, const TArray<UMaterialInterface*>& Materials)
	{
		const int32 SlotCount = Materials.Num();
		UStaticMesh* Mesh = NewObject<UStaticMesh>(CreatePackage(PackageName), Name, RF_Public | RF_Standalone);
		FMeshDescription& Description = *Mesh->CreateMeshDescription(0);
		FStaticMeshAttributes Attributes(Description);
		TArray<FPolygonGroupID> Groups;
		for (int32 Slot = 0; Slot < SlotCount; ++Slot)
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
			const FPolygonGroupID Group = Groups[FMath::Min(Y * SlotCount / GridQuads, SlotCount - 1)];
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

	UTexture2D* GradientTexture(int32 Index, int32 Side)
	{
		const FString Name = FString::Printf(TEXT("T_Band%d_%d"), Index, Side);
		UTexture2D* Texture = NewObject<UTexture2D>(CreatePackage(*(TEXT("/Game/Bench/") + Name)), *Name, RF_Public | RF_Standalone);
		TArray<uint8> Pixels;
		Pixels.SetNumUninitialized(Side * Side * 4);
		for (int32 Y = 0; Y < Side; ++Y)
		{
			for (int32 X = 0; X < Side; ++X)
			{
				uint8* Pixel = &Pixels[(Y * Side + X) * 4];
				Pixel[0] = (uint8)(X >> 4);
				Pixel[1] = (uint8)(Y >> 4);
				Pixel[2] = (uint8)(Index * 60);
				Pixel[3] = 255;
			}
		}
		Texture->Source.Init(Side, Side, 1, 1, TSF_BGRA8, Pixels.GetData());
		return Texture;
	}

	/** The export_glb command of the asset through the registry; answers its wall time in seconds (and the thread's own processor time). */
	double ExportCommand(UE::Benchmarks::FStallMeter& Meter, const char* Step, const FString& AssetPath, bool& bOutOk, double* OutCpuSeconds = nullptr)
	{
		const TSharedPtr<FJsonObject> Params = MakeShared<FJsonObject>();
		Params->SetStringField(TEXT("asset_path"), AssetPath);
		Params->SetBoolField(TEXT("auto_uv"), false);
		const double Start = UE::Benchmarks::NowSeconds();
		const double CpuStart = UE::Benchmarks::ThreadCpuSeconds();
		const FTeskuEnvelope Envelope = Meter.Measure(Step, [&Params] { return FTeskuCommandRegistry::Get().Execute(FName(TEXT("export_glb")), Params, ETeskuScope::Local, 600.0); });
		const double Seconds = UE::Benchmarks::NowSeconds() - Start;
		if (OutCpuSeconds) { *OutCpuSeconds = UE::Benchmarks::ThreadCpuSeconds() - CpuStart; }
		if (!Envelope.Ok()) { std::printf("export_glb failed: %s\n", TCHAR_TO_UTF8(*Envelope.ToString(false))); }
		static int32 Kept = 0;
		FString Written;
		const TSharedPtr<FJsonObject>* Answer = nullptr;
		if (Envelope.Ok() && Envelope.Body->TryGetObjectField(TEXT("result"), Answer) && (*Answer)->TryGetStringField(TEXT("file_path"), Written))
		{
			KeepFile(std::filesystem::path(Written.ToUtf8()), (std::string("command-") + std::to_string(Kept++) + ".glb").c_str());
		}
		bOutOk &= Envelope.Ok();
		return Seconds;
	}
}

int main()
{
	const std::filesystem::path Root = std::filesystem::temp_directory_path() / ("tesku-glb-export-bench-" + FGuid::NewGuid().ToString().ToUtf8());
	std::filesystem::create_directories(Root / "Content");
	UE::Testing::SetProjectDir(FString(Root.string()));
	UE::Editor::Boot(EEditorBootMode::HeadlessEditor);
	FTeskuEditorCommands::RegisterTexture();
	UE::Benchmarks::FStallMeter Meter;

	UMaterial* Parent = NewObject<UMaterial>(CreatePackage(TEXT("/Game/Bench/M_Parent")), TEXT("M_Parent"), RF_Public | RF_Standalone);
	UMaterialExpressionTextureSampleParameter2D* BaseColor = NewObject<UMaterialExpressionTextureSampleParameter2D>(Parent);
	BaseColor->ParameterName = TEXT("BaseColor");
	Parent->AddExpression(BaseColor);
	auto Instance = [Parent](const FString& Name, UTexture2D* Texture)
	{
		UMaterialInstanceConstant* Made = NewObject<UMaterialInstanceConstant>(CreatePackage(*(TEXT("/Game/Bench/") + Name)), *Name, RF_Public | RF_Standalone);
		Made->SetParentEditorOnly(Parent);
		if (Texture) { Made->SetTextureParameterValueEditorOnly(FMaterialParameterInfo(TEXT("BaseColor")), Texture); }
		return Made;
	};
	// First, in a fresh process: the command on a small mesh with a blank slot, and the reference: the same mesh textured.
	UTexture2D* Small = GradientTexture(100, 256);
	GridMesh(TEXT("/Game/Bench/SM_Blank"), TEXT("SM_Blank"), SmallGridQuads, {Instance(TEXT("MI_Blank"), nullptr)});
	GridMesh(TEXT("/Game/Bench/SM_Textured"), TEXT("SM_Textured"), SmallGridQuads, {Instance(TEXT("MI_Textured"), Small)});
	bool bOk = true;
	double FirstBlankCpu = 0.0;
	const double FirstBlank = ExportCommand(Meter, "export_glb, blank slot, first", TEXT("/Game/Bench/SM_Blank.SM_Blank"), bOk, &FirstBlankCpu);
	double LaterBlank = 0.0;
	for (int32 Repeat = 0; Repeat < CommandRepeats; ++Repeat) { LaterBlank += ExportCommand(Meter, "export_glb, blank slot", TEXT("/Game/Bench/SM_Blank.SM_Blank"), bOk) / CommandRepeats; }
	double Textured = 0.0;
	for (int32 Repeat = 0; Repeat < CommandRepeats; ++Repeat) { Textured += ExportCommand(Meter, "export_glb, textured slot", TEXT("/Game/Bench/SM_Textured.SM_Textured"), bOk) / CommandRepeats; }
	std::printf("%-52s %8.1f ms  goal <= 200 ms  %s  (its thread's own processor time %.1f ms)\n", "export_glb of 3,200 triangles, blank slot, first", FirstBlank * 1000.0,
		FirstBlank <= 0.2 ? "met" : "MISSED", FirstBlankCpu * 1000.0);
	std::printf("%-52s %8.1f ms  goal <= 200 ms  %s;  reference: the same mesh with a 256 px texture %.1f ms\n", "export_glb of 3,200 triangles, blank slot, later",
		LaterBlank * 1000.0, LaterBlank <= 0.2 ? "met" : "MISSED", Textured * 1000.0);
	TArray<UMaterialInterface*> Materials;
	for (int32 Slot = 0; Slot < Slots; ++Slot)
	{
		Materials.Add(Instance(FString::Printf(TEXT("MI_Band%d"), Slot), Slot % 2 == 0 ? GradientTexture(Slot, TextureSide) : nullptr));
	}
	UStaticMesh* Mesh = GridMesh(TEXT("/Game/Bench/SM_Ground"), TEXT("SM_Ground"), LargeGridQuads, Materials);
	std::printf("mesh: %d triangles in %d slots, 4 textures of %d px, 4 blank slots\n", Mesh->GetMeshDescription(0)->Triangles().Num(), Slots, TextureSide);

	FTeskuGlbExportOptions Options;
	Options.Name = TEXT("Ground");
	Options.bAutoUv = false;
	// The working copy's steps, seen from the game thread: from the end of one to the end of the next (a pass of the loop and a step).
	int32 ReadSteps = 0;
	double LastStepEnd = 0.0;
	double LongestBetweenSteps = 0.0;
	TeskuGlbTesting::SetBetweenReadSteps([&ReadSteps, &LastStepEnd, &LongestBetweenSteps] {
		const double Now = UE::Benchmarks::NowSeconds();
		if (ReadSteps++ > 0) { LongestBetweenSteps = FMath::Max(LongestBetweenSteps, Now - LastStepEnd); }
		LastStepEnd = Now;
	});
	const double Before = UE::Benchmarks::ResidentMiB();
	UE::Benchmarks::ResetResidentPeak();
	const double Start = UE::Benchmarks::NowSeconds();
	const TValueOrError<FTeskuGlbExport, FTeskuError> Result = Meter.Measure("upload GLB of 1,000,000 triangles", [&] { return FTeskuGlbExporter::Export({FTeskuGlbPart(Mesh)}, Options); });
	const double Seconds = UE::Benchmarks::NowSeconds() - Start;
	const double OwnPeak = UE::Benchmarks::ResidentPeakMiB() - Before;
	TeskuGlbTesting::SetBetweenReadSteps(nullptr);
	int32 Failed = bOk ? 0 : 1;
	if (Result.HasValue())
	{
		const double FileMiB = Result.GetValue().Bytes.Num() / 1048576.0;
		KeepBytes(Result.GetValue().Bytes, "upload-1m.glb");
		std::printf("%-52s %8.3f s  file %7.1f MiB   peak memory %7.1f MiB\n", "upload GLB of 1,000,000 triangles and 8 slots", Seconds, FileMiB, UE::Benchmarks::PeakMiB());
		std::printf("  the export's own peak %7.1f MiB (%.1fx the file)   goal <= 8x the file (%.1f MiB)  %s;  held before it %.1f MiB\n", OwnPeak,
			OwnPeak / FileMiB, 8.0 * FileMiB, OwnPeak <= 8.0 * FileMiB ? "met" : "MISSED", Before);
		std::printf("  the working copy read in %d steps; the longest from the end of one to the end of the next %.1f ms\n", ReadSteps + 1,
			LongestBetweenSteps * 1000.0);
	}
	else
	{
		std::printf("export failed after %.3f s: %s (%s)\n", Seconds, TCHAR_TO_UTF8(*Result.GetError().Message), TCHAR_TO_UTF8(*Result.GetError().Code));
		++Failed;
	}
	{
		// The reference: the same export with the working copy read from the asset in one game-thread step.
		UE::Benchmarks::FStallMeter OneStepMeter;
		TeskuGlbTesting::SetReadStepElements(-1);
		const double OneStepBefore = UE::Benchmarks::ResidentMiB();
		UE::Benchmarks::ResetResidentPeak();
		const double OneStepStart = UE::Benchmarks::NowSeconds();
		const TValueOrError<FTeskuGlbExport, FTeskuError> OneStep =
			OneStepMeter.Measure("upload GLB, working copy read in one step", [&] { return FTeskuGlbExporter::Export({FTeskuGlbPart(Mesh)}, Options); });
		const double OneStepSeconds = UE::Benchmarks::NowSeconds() - OneStepStart;
		const double OneStepPeak = UE::Benchmarks::ResidentPeakMiB() - OneStepBefore;
		TeskuGlbTesting::SetReadStepElements(0);
		const bool bSame = OneStep.HasValue() && Result.HasValue() && OneStep.GetValue().Bytes == Result.GetValue().Bytes;
		std::printf("  reference: working copy read in one step %8.3f s, its longest stall %.1f ms, its own peak %.1f MiB; same file: %s\n", OneStepSeconds,
			OneStepMeter.WorstMilliseconds(), OneStepPeak, bSame ? "yes" : "NO");
		Failed += bSame ? 0 : 1;
	}

	Meter.Print();

	UE::Editor::Shutdown();
	std::error_code Ignored;
	std::filesystem::remove_all(Root, Ignored);
	return Failed;
}
