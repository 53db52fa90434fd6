// Generates a grid mesh of about 1,000,000 triangles, writes it as a text package and a binary
// package, and reads each in a fresh process: open, traverse, read the mesh arrays, count
// triangles and compute world bounds. Prints wall time and the reading process's peak memory.
#include "Writer/UsdTestWriter.h"

#include "pxr/base/tf/errorMark.h"
#include "pxr/base/vt/types.h"
#include "pxr/usd/usd/stage.h"
#include "pxr/usd/usdGeom/bboxCache.h"
#include "pxr/usd/usdGeom/mesh.h"
#include "pxr/usd/usdGeom/tokens.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Compares USD read cost across four files with the same content: a bare text layer, a bare binary
// layer, and each of them wrapped in a package. The program plays two roles: run plainly, it
// builds the grid in memory, writes the files and starts itself again with `--read` once per file;
// run that way, it reads the one file and exits. Both roles print to the same stdout, so each
// result line is begun by the child and finished by the parent.
PXR_NAMESPACE_USING_DIRECTIVE

namespace
{
	constexpr int GridQuads = 708; // 708 x 708 quads, two triangles each: 1,002,528 triangles

	// Builds the layer by hand as text. Points, texture coordinates and face indices must agree on
	// one order, row by row with X fastest, because the indices are computed from grid positions
	// rather than looked up.
	std::string MakeText()
	{
		const int N = GridQuads;
		std::string Text = "#usda 1.0\n(\n    defaultPrim = \"World\"\n    upAxis = \"Z\"\n    metersPerUnit = 1\n)\n"
						   "def Xform \"World\" ( kind = \"component\" )\n{\n    def Mesh \"Grid\"\n    {\n        int[] faceVertexCounts = [";
		Text.reserve(size_t(N) * N * 60);
		for (int Face = 0; Face < N * N * 2; ++Face)
		{
			Text += Face ? ", 3" : "3";
		}
		Text += "]\n        int[] faceVertexIndices = [";
		char Buffer[96];
		bool bFirst = true;
		for (int Y = 0; Y < N; ++Y)
		{
			for (int X = 0; X < N; ++X)
			{
				// A row holds N + 1 = 709 points, so the quad at X 0, Y 0 has corners 0, 1, 709
				// and 710 and gives triangles (0, 1, 710) and (0, 710, 709), both
				// counter-clockwise seen from +Z.
				const int A = Y * (N + 1) + X, B = A + 1, C = A + N + 1, D = C + 1;
				std::snprintf(Buffer, sizeof(Buffer), "%s%d, %d, %d, %d, %d, %d", bFirst ? "" : ", ", A, B, D, A, D, C);
				Text += Buffer;
				bFirst = false;
			}
		}
		Text += "]\n        point3f[] points = [";
		bFirst = true;
		for (int Y = 0; Y <= N; ++Y)
		{
			for (int X = 0; X <= N; ++X)
			{
				// Heights run from 0 to 0.010, so the grid is not flat: X 2, Y 0 gives 14 % 11 =
				// 3, a height of 0.003.
				std::snprintf(Buffer, sizeof(Buffer), "%s(%g, %g, %g)", bFirst ? "" : ", ", X * 0.01, Y * 0.01, 0.001 * ((X * 7 + Y * 3) % 11));
				Text += Buffer;
				bFirst = false;
			}
		}
		Text += "]\n        texCoord2f[] primvars:st = [";
		bFirst = true;
		for (int Y = 0; Y <= N; ++Y)
		{
			for (int X = 0; X <= N; ++X)
			{
				std::snprintf(Buffer, sizeof(Buffer), "%s(%g, %g)", bFirst ? "" : ", ", double(X) / N, double(Y) / N);
				Text += Buffer;
				bFirst = false;
			}
		}
		// Vertex interpolation needs one coordinate per point, which is why the loops above also
		// run to N inclusive.
		Text += "] ( interpolation = \"vertex\" )\n    }\n}\n";
		return Text;
	}

	int ReadOnce(const char* Path)
	{
		const auto Start = std::chrono::steady_clock::now();
		// Must exist before the open, since a mark gathers the errors raised after it was set.
		TfErrorMark Mark;
		UsdStageRefPtr Stage = UsdStage::Open(Path);
		if (!Stage)
		{
			std::fprintf(stderr, "open failed: %s\n", Mark.GetAllCommentary().c_str());
			return 1;
		}
		int64_t Triangles = 0;
		size_t Points = 0;
		for (const UsdPrim& Prim : Stage->Traverse())
		{
			const UsdGeomMesh Mesh(Prim);
			if (!Mesh)
			{
				continue;
			}
			VtIntArray Counts, Indices;
			VtVec3fArray Positions;
			Mesh.GetFaceVertexCountsAttr().Get(&Counts);
			Mesh.GetFaceVertexIndicesAttr().Get(&Indices);
			Mesh.GetPointsAttr().Get(&Positions);
			for (int Count : Counts)
			{
				// A face of n corners fans into n - 2 triangles: 3 gives 1, 4 gives 2, and fewer
				// than 3 gives none.
				Triangles += Count > 2 ? Count - 2 : 0;
			}
			Points += Positions.size();
		}
		UsdGeomBBoxCache Cache(UsdTimeCode::Default(), {UsdGeomTokens->default_, UsdGeomTokens->render});
		const GfRange3d Bounds = Cache.ComputeWorldBound(Stage->GetDefaultPrim()).ComputeAlignedRange();
		const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
		// No newline here: the parent appends the peak memory to this line once the process has
		// ended.
		std::printf("    %lld triangles, %zu points, bounds %.2f x %.2f m, read in %.3f s", static_cast<long long>(Triangles), Points,
			Bounds.GetSize()[0], Bounds.GetSize()[1], Seconds);
		return 0;
	}

	void Measure(const char* Self, const char* Label, const std::string& Path)
	{
		std::printf("%-16s %8.1f MiB on disk\n", Label, double(std::filesystem::file_size(Path)) / (1 << 20));
		// Pushes the heading out before the child writes, or the lines could appear out of order
		// when stdout is a file or pipe.
		std::fflush(stdout);
		const pid_t Child = ::fork();
		if (Child == 0)
		{
			::execl(Self, Self, "--read", Path.c_str(), static_cast<char*>(nullptr));
			::_exit(127);
		}
		int Status = 0;
		struct rusage Usage;
		std::memset(&Usage, 0, sizeof(Usage));
		::wait4(Child, &Status, 0, &Usage);
		// `ru_maxrss` counts KiB on Linux, so 204,800 prints as 200.0 MiB. A reader that could not
		// start exits with 127 and is marked as failed.
		std::printf(", peak memory %.1f MiB%s\n", double(Usage.ru_maxrss) / 1024.0, WIFEXITED(Status) && WEXITSTATUS(Status) == 0 ? "" : " (failed)");
	}
}

int main(int ArgCount, char** Args)
{
	if (ArgCount == 3 && std::strcmp(Args[1], "--read") == 0)
	{
		const int Result = ReadOnce(Args[2]);
		std::fflush(stdout);
		return Result;
	}
	const std::filesystem::path Folder = std::filesystem::temp_directory_path() / ("tesku-usd-bench-" + std::to_string(::getpid()));
	std::filesystem::create_directories(Folder);
	std::printf("generating a %d x %d grid (%d triangles)...\n", GridQuads, GridQuads, GridQuads * GridQuads * 2);
	std::string Text = MakeText();
	const std::string Crate = UsdTestWriter::TextToCrate(Text);
	const std::string TextLayer = (Folder / "grid.usda").string();
	const std::string TextPackage = (Folder / "grid-text.usdz").string();
	const std::string BinaryLayer = (Folder / "grid.usdc").string();
	const std::string BinaryPackage = (Folder / "grid-binary.usdz").string();
	UsdTestWriter::WriteFile(TextLayer, Text);
	UsdTestWriter::WriteFile(BinaryLayer, Crate);
	UsdTestWriter::WriteFile(TextPackage, UsdTestWriter::WriteZip({{"grid.usda", Text}}));
	UsdTestWriter::WriteFile(BinaryPackage, UsdTestWriter::WriteZip({{"grid.usdc", Crate}}));
	// The text is on disk by now, so its buffer is given up before any reader is forked; clearing
	// alone would keep the capacity.
	Text.clear();
	Text.shrink_to_fit();
	Measure(Args[0], "text layer", TextLayer);
	Measure(Args[0], "text package", TextPackage);
	Measure(Args[0], "binary layer", BinaryLayer);
	Measure(Args[0], "binary package", BinaryPackage);
	// The shared stall meter needs the engine's core, which this library-only program does not link.
	std::printf("%-52s none measured: %s\n", "worst game-thread stall",
		"the USD library alone, in a process without the engine loop (StageImportBenchmark meters the import's read)");
	std::filesystem::remove_all(Folder);
	return 0;
}
