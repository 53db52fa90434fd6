// One whole import of a generated service package of about 1,000,000 triangles (binary root layer)
// with four 2048 x 2048 maps (base colour, normal, roughness, metallic) into a fresh project in the
// headless editor. Prints the time of each progress frame of the import and the peak memory.
#include "CoreMinimal.h"
#include "Editor/EditorBoot.h"
#include "ImageUtils.h"
#include "Import/TeskuImportOptions.h"
#include "Import/TeskuImportPipeline.h"
#include "Import/TeskuImportResult.h"
#include "Misc/Guid.h"
#include "Misc/PackageName.h"
#include "Testing/PathsTesting.h"
#include "Testing/SlowTaskTesting.h"
#include "Writer/UsdTestWriter.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "../Support/BenchmarkClock.h"
#include "GridPackageText.h"

namespace
{
	constexpr int32 MapSide = 2048;

	std::string MapPng(uint8 Seed)
	{
		TArray<FColor> Colours;
		Colours.SetNumUninitialized(MapSide * MapSide);
		for (int32 Index = 0; Index < Colours.Num(); ++Index)
		{
			const int32 X = Index % MapSide, Y = Index / MapSide;
			Colours[Index] = FColor(uint8(X ^ Seed), uint8(Y + Seed), uint8((X * Y) >> 8), 255);
		}
		TArray<uint8> Png;
		FImageUtils::PNGCompressImageArray(MapSide, MapSide, Colours, Png);
		return std::string(reinterpret_cast<const char*>(Png.GetData()), Png.Num());
	}
}

int main()
{
	const std::filesystem::path Root = std::filesystem::temp_directory_path() / ("tesku-import-bench-" + FGuid::NewGuid().ToString().ToUtf8());
	std::filesystem::create_directories(Root / "Project" / "Content");
	std::filesystem::create_directories(Root / "Project" / "Plugins" / "Tesku" / "Content");
	std::printf("generating a package of %d triangles with four %d x %d maps...\n", UE::Benchmarks::GridQuads * UE::Benchmarks::GridQuads * 2, MapSide, MapSide);
	const std::string Text = UE::Benchmarks::GridPackageText({{"diffuseColor", "color3f", "rgb", "textures/albedo.png"},
		{"normal", "normal3f", "rgb", "textures/normal.png"}, {"roughness", "float", "r", "textures/roughness.png"}, {"metallic", "float", "r", "textures/metallic.png"}});
	const std::string Package = (Root / "grid.usdz").string();
	UsdTestWriter::WriteFile(Package, UsdTestWriter::WriteZip({{"grid.usdc", UsdTestWriter::TextToCrate(Text)}, {"textures/albedo.png", MapPng(1)},
		{"textures/normal.png", MapPng(2)}, {"textures/roughness.png", MapPng(3)}, {"textures/metallic.png", MapPng(4)}}));
	std::printf("package: %.1f MiB\n", double(std::filesystem::file_size(Package)) / (1 << 20));

	UE::Testing::SetProjectDir(FString((Root / "Project").string()));
	FPackageName::RegisterMountPoint(TEXT("/Tesku/"), FString((Root / "Project" / "Plugins" / "Tesku" / "Content").string()));
	UE::Editor::Boot(EEditorBootMode::HeadlessEditor);

	// Each frame ends where the next one begins.
	double FrameStart = UE::Benchmarks::NowSeconds();
	FString FrameText = TEXT("(start)");
	auto Close = [&](const FString& Next) {
		const double Now = UE::Benchmarks::NowSeconds();
		std::printf("  %-36s %8.3f s   peak memory %7.1f MiB\n", TCHAR_TO_UTF8(*FrameText), Now - FrameStart, UE::Benchmarks::PeakMiB());
		FrameStart = Now;
		FrameText = Next;
	};
	FSlowTaskTesting::SetFrameHook([&](const FSlowTaskRecord& Record, int32 Frame) {
		if (Record.Depth == 0 && Record.Frames.IsValidIndex(Frame)) { Close(Record.Frames[Frame].Text.ToString()); }
	});
	FTeskuImportOptions Options;
	Options.AssetId = TEXT("bench-grid");
	Options.ProjectName = TEXT("Bench");
	Options.bSpawn = false;
	const double Start = UE::Benchmarks::NowSeconds();
	const TValueOrError<FTeskuImportResult, FTeskuError> Imported = FTeskuImportPipeline::ImportUsdz(FString(Package.c_str()), Options);
	Close(FString());
	FSlowTaskTesting::SetFrameHook(nullptr);
	if (Imported.HasError())
	{
		std::printf("import failed: %s\n", TCHAR_TO_UTF8(*Imported.GetError().Message));
		return 1;
	}
	std::printf("imported %s: %d triangles, %d textures, %d warnings in %.1f s, peak memory %.1f MiB\n", TCHAR_TO_UTF8(*Imported.GetValue().AssetPath),
		Imported.GetValue().Triangles, Imported.GetValue().TexturePaths.Num(), Imported.GetValue().Warnings.Num(), UE::Benchmarks::NowSeconds() - Start,
		UE::Benchmarks::PeakMiB());
	UE::Editor::Shutdown();
	std::error_code Ignored;
	std::filesystem::remove_all(Root, Ignored);
	return 0;
}
