// Writes seed inputs for the fuzzers: small scenes as text, as binary layers and as packages, and
// each of them as a file for the stage fuzzer.
#include "Writer/UsdTestWriter.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace
{
	const char* const Scenes[] = {
		R"(#usda 1.0
(
    defaultPrim = "World"
    upAxis = "Z"
    metersPerUnit = 1
    subLayers = [@sub.usda@ (offset = 2; scale = 1)]
)
def Xform "World" (
    kind = "component"
    prepend apiSchemas = ["PhysicsRigidBodyAPI"]
    customData = { dictionary quorvane = { dictionary enrichment = { string name = "x" double[] d = [1, 2.5] } } }
    assetInfo = { asset identifier = @a.usdz@ }
    references = [</Proto>, @other.usda@</P> (offset = 1)]
    variants = { string v = "a" }
    prepend variantSets = "v"
)
{
    float3 xformOp:scale:quorvaneScale = (0.25, 0.25, 0.25)
    uniform token[] xformOpOrder = ["xformOp:scale:quorvaneScale", "!invert!xformOp:translate"]
    rel material:binding = </World/Mat> ( bindMaterialAs = "strongerThanDescendants" )
    color3f inputs:c.connect = </World/Mat/S.outputs:rgb>
    int64 big = -9000000000
    matrix4d m = ((1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 1, 0), (1, 2, 3, 1))
    quath q = (1, 0, 0, 0)
    string s = """multi
line"""
    double t.timeSamples = { 1: 2, 3: None }
    variantSet "v" = { "a" { def Mesh "M" { int[] faceVertexCounts = [3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3] } } }
    def Material "Mat" { token outputs:surface.connect = </World/Mat/S.outputs:surface> }
}
)",
		"#usda 1.0\ndef Mesh \"M\" { float[] f = [0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 1.5] \n"
		" half[] h = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17]\n point3f[] p = [(0, 0, 0), (1, 2, 3)] }\n",
	};

	void Write(const std::filesystem::path& Path, const std::string& Bytes)
	{
		UsdTestWriter::WriteFile(Path.string(), Bytes);
	}
}

int main(int ArgCount, char** Args)
{
	if (ArgCount != 2)
	{
		std::fprintf(stderr, "usage: %s <seed folder>\n", Args[0]);
		return 2;
	}
	const std::filesystem::path Folder = Args[1];
	for (const char* Kind : {"text", "crate", "package", "stage"})
	{
		std::filesystem::create_directories(Folder / Kind);
	}
	int Index = 0;
	for (const char* Scene : Scenes)
	{
		const std::string Crate = UsdTestWriter::TextToCrate(Scene);
		const std::string Name = std::to_string(Index++);
		Write(Folder / "text" / (Name + ".usda"), Scene);
		// The text writer's spelling of the same scene, so the text fuzzer starts from it too.
		Write(Folder / "text" / (Name + "-rewritten.usda"), UsdTestWriter::TextToText(Scene));
		Write(Folder / "crate" / (Name + ".usdc"), Crate);
		const std::string Package = UsdTestWriter::WriteZip({{"root.usdc", Crate}, {"sub/layer.usda", Scene}, {"textures/a.png", "\x89PNG\r\n"}});
		Write(Folder / "package" / (Name + ".usdz"), Package);
		// The stage fuzzer's first byte picks the file's kind: 0 a package, 1 a text layer, 2 a binary one.
		Write(Folder / "stage" / (Name + "-package"), std::string(1, '\0') + Package);
		Write(Folder / "stage" / (Name + "-text"), std::string(1, '\1') + Scene);
		Write(Folder / "stage" / (Name + "-crate"), std::string(1, '\2') + Crate);
	}
	return 0;
}
