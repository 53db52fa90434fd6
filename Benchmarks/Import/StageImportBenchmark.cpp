// Generates a package of a grid mesh of about 1,000,000 triangles under a transformed root, as a
// .usdz with a text root layer and one with a binary root layer, and runs each step of the stage
// import on it in a fresh process: reading the package without importing it (with and without its
// 4 MiB texture's bytes), opening the stage, the engine's importer, the root bake, and the whole
// backend (collapsed, and with parts kept). Prints wall time and the process's peak memory.
#include "CoreMinimal.h"
#include "Engine/StaticMesh.h"
#include "Engine/World.h"
#include "Import/TeskuStageGeometry.h"
#include "Import/TeskuStageImportBackend.h"
#include "Import/TeskuUsdReader.h"
#include "Testing/PathsTesting.h"
#include "UObject/Package.h"
#include "UnrealUSDWrapper.h"
#include "UsdMemory.h"
#include "Writer/UsdTestWriter.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "GridPackageText.h"

namespace
{
	using UE::Benchmarks::GridQuads;
	constexpr size_t TextureBytes = size_t(4) << 20;

	double Since(const std::chrono::steady_clock::time_point& Start)
	{
		return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
	}

	int RunStep(const std::string& Step, const std::string& Package, const std::string& Project)
	{
		UE::Testing::SetProjectDir(FString(Project));
		UWorld* World = UWorld::CreateWorld(EWorldType::Editor, false, NAME_None, CreatePackage(TEXT("/Game/Maps/Bench")), false);
		const FString Path(Package);
		const auto Start = std::chrono::steady_clock::now();
		if (Step == "read-info" || Step == "read-info-bytes")
		{
			const bool bBytes = Step == "read-info-bytes";
			auto Info = FTeskuUsdReader::ReadUsdPackage(Path, bBytes);
			if (Info.HasError())
			{
				std::printf("    read info failed: %s", Info.GetError().Message.ToUtf8().c_str());
				return 1;
			}
			int64 Bytes = 0;
			for (const FTeskuUsdMaterialSlot& Slot : Info.GetValue().MaterialSlots)
			{
				for (const FTeskuUsdTexture& Texture : Slot.Textures) { Bytes += Texture.Bytes.Num(); }
			}
			std::printf("    read info%s: %lld triangles, %lld texture bytes in %.3f s", bBytes ? " with bytes" : " without bytes",
				static_cast<long long>(Info.GetValue().TriangleCount), static_cast<long long>(Bytes), Since(Start));
			return 0;
		}
		FScopedUsdAllocs Allocs;
		if (Step == "open")
		{
			const UE::FUsdStage Stage = UnrealUSDWrapper::OpenStage(*Path, EUsdInitialLoadSet::LoadAll, false, false);
			std::printf("    open: %s in %.3f s", Stage ? "ok" : "failed", Since(Start));
			return Stage ? 0 : 1;
		}
		if (Step == "importer" || Step == "bake")
		{
			const UE::FUsdStage Stage = UnrealUSDWrapper::OpenStage(*Path, EUsdInitialLoadSet::LoadAll, false, false);
			if (!Stage)
			{
				return 1;
			}
			FTeskuStageGeometry::SetComponentKind(Stage, Stage->GetDefaultPrim());
			const auto ImportStart = std::chrono::steady_clock::now();
			const TArray<UStaticMesh*> Meshes = FTeskuStageImportBackend::RunImporter(Stage, World, Path, TEXT("/Game/_Staging/Bench"), TEXT("SM_Grid"), false, true);
			const double ImportSeconds = Since(ImportStart);
			if (Meshes.Num() != 1)
			{
				return 1;
			}
			if (Step == "importer")
			{
				std::printf("    engine importer: %d triangles in %.3f s", FTeskuStageGeometry::DescriptionTriangles(Meshes[0]), ImportSeconds);
				return 0;
			}
			const auto BakeStart = std::chrono::steady_clock::now();
			FTeskuStageGeometry::BakeTransform(Meshes[0], FTransform(FRotator(0, 0, 90), FVector(0, 0, 10), FVector(2, 2, 2)));
			std::printf("    root bake: %.3f s", Since(BakeStart));
			return 0;
		}
		TArray<FString> Warnings;
		const bool bKeepParts = Step == "keep-parts";
		auto Result = FTeskuStageImportBackend::ImportInWorld(World, Path, TEXT("/World"), FString(), TEXT("/Game/_Staging/Bench"), TEXT("SM_Grid"), Warnings, bKeepParts);
		if (Result.HasError())
		{
			std::printf("    %s failed: %s", Step.c_str(), Result.GetError().Message.ToUtf8().c_str());
			return 1;
		}
		std::printf("    whole backend%s: %d entries, %d warnings in %.3f s", bKeepParts ? " (parts kept)" : "", Result.GetValue().Num(), Warnings.Num(), Since(Start));
		return 0;
	}

	void Measure(const char* Self, const std::string& Step, const std::string& Package, const std::string& Project)
	{
		std::fflush(stdout);
		const pid_t Child = ::fork();
		if (Child == 0)
		{
			::execl(Self, Self, "--step", Step.c_str(), Package.c_str(), Project.c_str(), static_cast<char*>(nullptr));
			::_exit(127);
		}
		int Status = 0;
		struct rusage Usage;
		std::memset(&Usage, 0, sizeof(Usage));
		::wait4(Child, &Status, 0, &Usage);
		std::printf(", peak memory %.1f MiB%s\n", double(Usage.ru_maxrss) / 1024.0, WIFEXITED(Status) && WEXITSTATUS(Status) == 0 ? "" : " (failed)");
	}
}

int main(int ArgCount, char** Args)
{
	if (ArgCount == 5 && std::strcmp(Args[1], "--step") == 0)
	{
		const int Result = RunStep(Args[2], Args[3], Args[4]);
		std::fflush(stdout);
		std::_Exit(Result);
	}
	const std::filesystem::path Folder = std::filesystem::temp_directory_path() / ("tesku-stage-bench-" + std::to_string(::getpid()));
	const std::string Project = (Folder / "Project").string();
	std::filesystem::create_directories(Folder / "Project" / "Content");
	std::printf("generating a %d x %d grid in four parts (%d triangles)...\n", GridQuads, GridQuads, GridQuads * GridQuads * 2);
	std::string Text = UE::Benchmarks::GridPackageText({{"diffuseColor", "color3f", "rgb", "textures/albedo.png"}});
	const std::string Crate = UsdTestWriter::TextToCrate(Text);
	const std::string TextPackage = (Folder / "grid-text.usdz").string();
	const std::string BinaryPackage = (Folder / "grid-binary.usdz").string();
	std::string Texture(TextureBytes, '\0');
	for (size_t Index = 0; Index < Texture.size(); ++Index) { Texture[Index] = char((Index * 2654435761u) >> 13); }
	UsdTestWriter::WriteFile(TextPackage, UsdTestWriter::WriteZip({{"grid.usda", Text}, {"textures/albedo.png", Texture}}));
	UsdTestWriter::WriteFile(BinaryPackage, UsdTestWriter::WriteZip({{"grid.usdc", Crate}, {"textures/albedo.png", Texture}}));
	Text.clear();
	Text.shrink_to_fit();
	for (const auto& [Label, Package] : {std::pair<const char*, std::string>{"text root layer", TextPackage}, {"binary root layer", BinaryPackage}})
	{
		std::printf("%s, %.1f MiB\n", Label, double(std::filesystem::file_size(Package)) / (1 << 20));
		for (const char* Step : {"read-info", "read-info-bytes", "open", "importer", "bake", "backend", "keep-parts"})
		{
			Measure(Args[0], Step, Package, Project);
		}
	}
	std::filesystem::remove_all(Folder);
	return 0;
}
