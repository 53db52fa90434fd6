// The text of a generated package for the import benchmarks: a grid of about 1,000,000 triangles in
// four parts under a root with the family scale and turn, bound to one preview-surface material whose
// inputs read the given texture files.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace UE::Benchmarks
{
	/** 708 x 708 quads, two triangles each: 1,002,528 triangles. */
	inline constexpr int GridQuads = 708;

	/** One texture input of the material: "diffuseColor" (color3f, rgb), "normal" (normal3f, rgb), "roughness" (float, r) ... */
	struct FGridMap
	{
		std::string Input;
		std::string Type;
		std::string Output;
		std::string File;
	};

	/** A root with a family scale and turn, four grid parts (a quarter of the quads each, Quads even) and a material reading the maps. */
	inline std::string GridPackageText(const std::vector<FGridMap>& Maps, int Quads = GridQuads)
	{
		const int N = Quads;
		const int Half = N / 2;
		std::string Text = "#usda 1.0\n(\n    defaultPrim = \"World\"\n    upAxis = \"Y\"\n    metersPerUnit = 0.01\n)\n"
			"def Xform \"World\"\n{\n    float3 xformOp:scale:quorvaneScale = (2, 2, 2)\n    double xformOp:rotateX:quorvaneUpAxis = -90\n"
			"    uniform token[] xformOpOrder = [\"xformOp:rotateX:quorvaneUpAxis\", \"xformOp:scale:quorvaneScale\"]\n"
			"    def Material \"Mat\"\n    {\n        token outputs:surface.connect = </World/Mat/Surface.outputs:surface>\n"
			"        def Shader \"Surface\"\n        {\n            uniform token info:id = \"UsdPreviewSurface\"\n";
		for (size_t Map = 0; Map < Maps.size(); ++Map)
		{
			Text += "            " + Maps[Map].Type + " inputs:" + Maps[Map].Input + ".connect = </World/Mat/Map" + std::to_string(Map) + ".outputs:" + Maps[Map].Output + ">\n";
		}
		Text += "            token outputs:surface\n        }\n";
		for (size_t Map = 0; Map < Maps.size(); ++Map)
		{
			Text += "        def Shader \"Map" + std::to_string(Map) + "\"\n        {\n            uniform token info:id = \"UsdUVTexture\"\n"
				"            asset inputs:file = @" + Maps[Map].File + "@\n            float" + (Maps[Map].Output == "rgb" ? "3" : "") + " outputs:" + Maps[Map].Output + "\n        }\n";
		}
		Text += "    }\n";
		Text.reserve(size_t(N) * N * 60);
		char Buffer[128];
		for (int Part = 0; Part < 4; ++Part)
		{
			const int X0 = (Part % 2) * Half;
			const int Y0 = (Part / 2) * Half;
			Text += "    def Mesh \"Part" + std::to_string(Part) + "\"\n    {\n        rel material:binding = </World/Mat>\n        int[] faceVertexCounts = [";
			for (int Face = 0; Face < Half * Half * 2; ++Face)
			{
				Text += Face ? ", 3" : "3";
			}
			Text += "]\n        int[] faceVertexIndices = [";
			bool bFirst = true;
			for (int Y = 0; Y < Half; ++Y)
			{
				for (int X = 0; X < Half; ++X)
				{
					const int A = Y * (Half + 1) + X, B = A + 1, C = A + Half + 1, D = C + 1;
					std::snprintf(Buffer, sizeof(Buffer), "%s%d, %d, %d, %d, %d, %d", bFirst ? "" : ", ", A, B, D, A, D, C);
					Text += Buffer;
					bFirst = false;
				}
			}
			Text += "]\n        point3f[] points = [";
			bFirst = true;
			for (int Y = 0; Y <= Half; ++Y)
			{
				for (int X = 0; X <= Half; ++X)
				{
					std::snprintf(Buffer, sizeof(Buffer), "%s(%g, %g, %g)", bFirst ? "" : ", ", (X0 + X) * 0.1, (Y0 + Y) * 0.1, 0.01 * (((X0 + X) * 7 + (Y0 + Y) * 3) % 11));
					Text += Buffer;
					bFirst = false;
				}
			}
			Text += "]\n        texCoord2f[] primvars:st = [";
			bFirst = true;
			for (int Y = 0; Y <= Half; ++Y)
			{
				for (int X = 0; X <= Half; ++X)
				{
					std::snprintf(Buffer, sizeof(Buffer), "%s(%g, %g)", bFirst ? "" : ", ", double(X0 + X) / N, double(Y0 + Y) / N);
					Text += Buffer;
					bFirst = false;
				}
			}
			Text += "] (\n            interpolation = \"vertex\"\n        )\n    }\n";
		}
		Text += "}\n";
		return Text;
	}

}
