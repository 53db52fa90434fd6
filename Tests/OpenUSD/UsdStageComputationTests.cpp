// The stage computations the import relies on, each checked through text and binary layers and
// through both written back as text.
#include "UsdTestSupport.h"

#include "pxr/base/gf/bbox3d.h"
#include "pxr/base/vt/types.h"
#include "pxr/usd/ar/resolver.h"
#include "pxr/usd/kind/registry.h"
#include "pxr/usd/usd/editContext.h"
#include "pxr/usd/usd/modelAPI.h"
#include "pxr/usd/usdGeom/bboxCache.h"
#include "pxr/usd/usdGeom/mesh.h"
#include "pxr/usd/usdGeom/metrics.h"
#include "pxr/usd/usdGeom/primvarsAPI.h"
#include "pxr/usd/usdGeom/subset.h"
#include "pxr/usd/usdGeom/tokens.h"
#include "pxr/usd/usdGeom/xformCache.h"
#include "pxr/usd/usdPhysics/collisionAPI.h"
#include "pxr/usd/usdPhysics/massAPI.h"
#include "pxr/usd/usdPhysics/materialAPI.h"
#include "pxr/usd/usdPhysics/meshCollisionAPI.h"
#include "pxr/usd/usdPhysics/metrics.h"
#include "pxr/usd/usdPhysics/rigidBodyAPI.h"
#include "pxr/usd/usdShade/connectableAPI.h"
#include "pxr/usd/usdShade/material.h"
#include "pxr/usd/usdShade/materialBindingAPI.h"
#include "pxr/usd/usdShade/shader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

// Checks OpenUSD's computed results (units, transforms, bounds, bindings, shading networks,
// physics schemas, composition and traversal) against values worked out by hand from small scenes.
// Most tests hand a scene and a lambda to ForEveryLayerForm, which opens the scene in each layer
// form and runs the lambda on the resulting stage. The texture, sublayer and session layer tests
// build their own files instead, because they depend on package contents or on the bytes on disk.
// Tests share only constant strings and helpers, so they can run in any order. Output variables
// often start with a value the call must replace, so that an untouched output fails.
PXR_NAMESPACE_USING_DIRECTIVE

namespace
{
	// The explicit length of 8 takes exactly the signature bytes. The rest is plain text, which is
	// enough because the tests compare bytes and never decode an image.
	const std::string PngBytes = std::string("\x89PNG\r\n\x1a\n", 8) + "not really an image";

	// Runs a check against the scene read from text and from a binary layer, and from both
	// written back as text.
	template <class F>
	void ForEveryLayerForm(const std::string& Usda, F&& Check)
	{
		// An ASSERT inside the check returns only from the check, so the remaining forms still
		// run. A stage that fails to open returns from this function and skips the remaining
		// forms.
		for (EUsdForm Form : UsdLayerForms)
		{
			SCOPED_TRACE(UsdFormName(Form));
			// A fresh scratch for each form keeps the fixtures apart. It is declared before the
			// stage, so the stage handle is released first.
			FUsdScratch Scratch;
			std::string Error;
			UsdStageRefPtr Stage = OpenFixture(Scratch, Usda, Form, &Error);
			ASSERT_TRUE(Stage) << Error;
			Check(Stage);
		}
	}

	// Compares the components separately with an absolute tolerance. The checks are not fatal, so
	// one run reports each component that is off.
	void ExpectNear(const GfVec3d& Actual, const GfVec3d& Expected, double Tolerance = 1e-6)
	{
		for (size_t I = 0; I < 3; ++I)
		{
			EXPECT_NEAR(Actual[I], Expected[I], Tolerance) << "component " << I << " of " << Actual << " vs " << Expected;
		}
	}

	struct FUnitsCase
	{
		// Pasted between the parentheses of the layer metadata, so it has to be valid usda there;
		// nothing at all is valid too.
		const char* Metadata;
		const char* UpAxis;
		double MetersPerUnit;
		double KilogramsPerUnit;
	};

	// Covers both authored values and the fallbacks: Y up, 0.01 metres per unit and 1 kilogram per
	// unit. Each metadata entry falls back on its own, so authoring metersPerUnit alone leaves the
	// other two at their defaults.
	TEST(UsdStageComputations, StageUnitsAndAxisFallBackAsOpenUsdDoes)
	{
		// The last row authors an axis that is neither Y nor Z, and the lookup must then return
		// the fallback Y instead of the authored token.
		const FUnitsCase Cases[] = {
			{"", "Y", 0.01, 1.0},
			{"upAxis = \"Z\"\n    metersPerUnit = 1\n    kilogramsPerUnit = 0.001", "Z", 1.0, 0.001},
			{"metersPerUnit = 0.01", "Y", 0.01, 1.0},
			{"upAxis = \"X\"", "Y", 0.01, 1.0}, // not a valid up axis
		};
		for (const FUnitsCase& Case : Cases)
		{
			SCOPED_TRACE(Case.Metadata);
			ForEveryLayerForm(std::string("#usda 1.0\n(\n    ") + Case.Metadata + "\n)\ndef Xform \"World\" {}\n", [&](const UsdStageRefPtr& Stage) {
				EXPECT_EQ(UsdGeomGetStageUpAxis(Stage), TfToken(Case.UpAxis));
				EXPECT_DOUBLE_EQ(UsdGeomGetStageMetersPerUnit(Stage), Case.MetersPerUnit);
				EXPECT_DOUBLE_EQ(UsdPhysicsGetStageKilogramsPerUnit(Stage), Case.KilogramsPerUnit);
			});
		}
	}

	struct FXformCase
	{
		const char* Name;
		// Attribute declarations pasted into the body of /Root, including xformOpOrder where the
		// case has one.
		const char* Ops;
		GfVec3d Point;
		GfVec3d Expected;
		// Names in the order of xformOpOrder, with the !invert! prefix kept, since GetOpName
		// returns it for an inverse op.
		std::vector<std::string> OpNames;
	};

	TEST(UsdStageComputations, OrderedTransformOpsMakeTheLocalTransform)
	{
		// The last op in the order acts on the point first. For translate, rotate, scale, (1, 0,
		// 0) is scaled to (2, 0, 0), turned to (0, 2, 0) and moved to (10, 2, 0). With the pivot,
		// (2, 0, 0) moves to (1, 0, 0), turns to (-1, 0, 0) and moves back to (0, 0, 0). With
		// rotateXYZ, (0, 1, 0) turns about X to (0, 0, 1) and then about Y to (1, 0, 0). The
		// matrix case keeps its translation in the last row, as Gf treats points as row vectors.
		const FXformCase Cases[] = {
			{"family scale and up-axis rotation",
				"float3 xformOp:scale:quorvaneScale = (0.25, 0.25, 0.25)\n double xformOp:rotateX:quorvaneUpAxis = 90\n"
				" uniform token[] xformOpOrder = [\"xformOp:rotateX:quorvaneUpAxis\", \"xformOp:scale:quorvaneScale\"]",
				GfVec3d(0, 4, 0), GfVec3d(0, 0, 1), {"xformOp:rotateX:quorvaneUpAxis", "xformOp:scale:quorvaneScale"}},
			{"translate, rotate, scale",
				"double3 xformOp:translate = (10, 0, 0)\n float xformOp:rotateZ = 90\n float3 xformOp:scale = (2, 2, 2)\n"
				" uniform token[] xformOpOrder = [\"xformOp:translate\", \"xformOp:rotateZ\", \"xformOp:scale\"]",
				GfVec3d(1, 0, 0), GfVec3d(10, 2, 0), {"xformOp:translate", "xformOp:rotateZ", "xformOp:scale"}},
			{"inverted pivot",
				"double3 xformOp:translate:pivot = (1, 0, 0)\n float xformOp:rotateY = 180\n"
				" uniform token[] xformOpOrder = [\"xformOp:translate:pivot\", \"xformOp:rotateY\", \"!invert!xformOp:translate:pivot\"]",
				GfVec3d(2, 0, 0), GfVec3d(0, 0, 0), {"xformOp:translate:pivot", "xformOp:rotateY", "!invert!xformOp:translate:pivot"}},
			{"rotateXYZ turns about X first",
				"float3 xformOp:rotateXYZ = (90, 90, 0)\n uniform token[] xformOpOrder = [\"xformOp:rotateXYZ\"]",
				GfVec3d(0, 1, 0), GfVec3d(1, 0, 0), {"xformOp:rotateXYZ"}},
			{"orient quaternion",
				"quatf xformOp:orient = (0.70710677, 0, 0, 0.70710677)\n uniform token[] xformOpOrder = [\"xformOp:orient\"]",
				GfVec3d(1, 0, 0), GfVec3d(0, 1, 0), {"xformOp:orient"}},
			{"whole matrix",
				"matrix4d xformOp:transform = ((1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 1, 0), (5, 6, 7, 1))\n"
				" uniform token[] xformOpOrder = [\"xformOp:transform\"]",
				GfVec3d(1, 1, 1), GfVec3d(6, 7, 8), {"xformOp:transform"}},
			{"ops not in the order are ignored", "double3 xformOp:translate = (10, 0, 0)", GfVec3d(1, 2, 3), GfVec3d(1, 2, 3), {}},
		};
		for (const FXformCase& Case : Cases)
		{
			SCOPED_TRACE(Case.Name);
			ForEveryLayerForm(std::string("#usda 1.0\ndef Xform \"Root\"\n{\n ") + Case.Ops + "\n}\n", [&](const UsdStageRefPtr& Stage) {
				const UsdGeomXformable Root(Stage->GetPrimAtPath(SdfPath("/Root")));
				ASSERT_TRUE(Root);
				std::vector<std::string> Names;
				for (const UsdGeomXformOp& Op : Root.GetOrderedXformOps())
				{
					Names.push_back(Op.GetOpName().GetString());
				}
				EXPECT_EQ(Names, Case.OpNames);
				GfMatrix4d Local;
				// Starts as true so that the expected false proves the call wrote it.
				bool bResets = true;
				EXPECT_TRUE(Root.GetLocalTransformation(&Local, &bResets));
				EXPECT_FALSE(bResets);
				// Looser than the default tolerance, because the quaternion is authored in single
				// precision and its components are rounded.
				ExpectNear(Local.Transform(Case.Point), Case.Expected, 1e-5);
			});
		}
	}

	// C and D have the same translation under the same parent and differ only in the reset marker,
	// so any difference in their world transforms comes from the reset. The Scope between A and B
	// has no transform and must pass A's translation through unchanged.
	TEST(UsdStageComputations, XformCacheChainsParentsAndStopsAtAReset)
	{
		ForEveryLayerForm(R"(#usda 1.0
def Xform "A"
{
    double3 xformOp:translate = (100, 0, 0)
    uniform token[] xformOpOrder = ["xformOp:translate"]
    def Scope "Group"
    {
        def Xform "B"
        {
            float3 xformOp:scale = (2, 2, 2)
            uniform token[] xformOpOrder = ["xformOp:scale"]
            def Xform "C"
            {
                double3 xformOp:translate = (0, 1, 0)
                uniform token[] xformOpOrder = ["!resetXformStack!", "xformOp:translate"]
            }
            def Xform "D"
            {
                double3 xformOp:translate = (0, 1, 0)
                uniform token[] xformOpOrder = ["xformOp:translate"]
            }
        }
    }
}
)",
			[](const UsdStageRefPtr& Stage) {
				UsdGeomXformCache Cache;
				const UsdPrim D = Stage->GetPrimAtPath(SdfPath("/A/Group/B/D"));
				const UsdPrim C = Stage->GetPrimAtPath(SdfPath("/A/Group/B/C"));
				// D's translation takes (1, 0, 0) to (1, 1, 0), B's scale makes it (2, 2, 0), and
				// A adds 100 in X.
				ExpectNear(Cache.GetLocalToWorldTransform(D).Transform(GfVec3d(1, 0, 0)), GfVec3d(102, 2, 0));
				// The parent transform leaves out D's own translation, so the origin picks up only
				// A's offset; B's scale leaves it at zero.
				ExpectNear(Cache.GetParentToWorldTransform(D).Transform(GfVec3d(0, 0, 0)), GfVec3d(100, 0, 0));
				// The reset drops A and B, so only C's own translation applies: (1, 0, 0) becomes
				// (1, 1, 0) with no scale and no offset of 100.
				ExpectNear(Cache.GetLocalToWorldTransform(C).Transform(GfVec3d(1, 0, 0)), GfVec3d(1, 1, 0));
				bool bResets = false;
				// Only the flag matters here, so the returned matrix is ignored.
				Cache.GetLocalTransformation(C, &bResets);
				EXPECT_TRUE(bResets);
				EXPECT_TRUE(UsdGeomXformable(C).GetResetXformStack());
			});
	}

	// Purpose comes from the prim's own opinion or else the nearest ancestor that authors one, so
	// Rendered keeps render inside the guide group. Visibility works differently: an invisible
	// ancestor hides everything below it, whatever the prim itself says.
	TEST(UsdStageComputations, PurposeAndVisibilityAreInherited)
	{
		ForEveryLayerForm(R"(#usda 1.0
def Xform "Root"
{
    def Mesh "Plain" {}
    def Xform "Guides" (
    )
    {
        uniform token purpose = "guide"
        def Mesh "Inner" {}
        def Mesh "Rendered" { uniform token purpose = "render" }
    }
    def Xform "Hidden"
    {
        token visibility = "invisible"
        def Mesh "Inner" {}
    }
    def Mesh "Proxy" { uniform token purpose = "proxy" }
}
)",
			[](const UsdStageRefPtr& Stage) {
				// Each entry is a path, then the expected purpose and the expected visibility.
				const std::pair<const char*, std::pair<const char*, const char*>> Expected[] = {
					{"/Root/Plain", {"default", "inherited"}}, {"/Root/Guides/Inner", {"guide", "inherited"}},
					{"/Root/Guides/Rendered", {"render", "inherited"}}, {"/Root/Hidden/Inner", {"default", "invisible"}},
					{"/Root/Proxy", {"proxy", "inherited"}}};
				for (const auto& [Path, Values] : Expected)
				{
					const UsdGeomImageable Prim(Stage->GetPrimAtPath(SdfPath(Path)));
					ASSERT_TRUE(Prim) << Path;
					EXPECT_EQ(Prim.ComputePurpose(), TfToken(Values.first)) << Path;
					EXPECT_EQ(Prim.ComputeVisibility(), TfToken(Values.second)) << Path;
				}
			});
	}

	// The shapes that must not count are much larger than the mesh, so including one by mistake
	// clearly changes the box. The mesh has no authored extent, so its box has to be computed from
	// its points.
	TEST(UsdStageComputations, WorldBoundsCountIncludedVisibleGeometryOnly)
	{
		ForEveryLayerForm(R"(#usda 1.0
(
    upAxis = "Z"
    metersPerUnit = 1
)
def Xform "World"
{
    float3 xformOp:scale:quorvaneScale = (0.25, 0.25, 0.25)
    uniform token[] xformOpOrder = ["xformOp:scale:quorvaneScale"]
    def Mesh "Cube"
    {
        point3f[] points = [(-1, -1, 0), (1, -1, 0), (1, 1, 0), (-1, 1, 0), (-1, -1, 2), (1, -1, 2), (1, 1, 2), (-1, 1, 2)]
        int[] faceVertexCounts = [4, 4, 4, 4, 4, 4]
        int[] faceVertexIndices = [0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 5, 4, 1, 2, 6, 5, 2, 3, 7, 6, 3, 0, 4, 7]
    }
    def Mesh "GuideShape"
    {
        uniform token purpose = "guide"
        point3f[] points = [(-50, -50, -50), (50, 50, 50)]
    }
    def Sphere "Invisible"
    {
        token visibility = "invisible"
        double radius = 40
    }
    def Cube "Hinted"
    {
        float3[] extent = [(-0.5, -0.5, 0), (0.5, 0.5, 1)]
        double size = 100
    }
}
def Xform "Empty" {}
)",
			[](const UsdStageRefPtr& Stage) {
				// Lists default and render only, so the guide shape is left out. Visibility is
				// respected by default, which drops the sphere.
				UsdGeomBBoxCache Cache(UsdTimeCode::Default(), {UsdGeomTokens->default_, UsdGeomTokens->render});
				const GfRange3d Range = Cache.ComputeWorldBound(Stage->GetPrimAtPath(SdfPath("/World"))).ComputeAlignedRange();
				// The mesh spans -1 to 1 in X and Y and 0 to 2 in Z, and the 0.25 scale gives
				// -0.25 to 0.25 and 0 to 0.5. Hinted fits inside because its authored extent is
				// used; its size of 100 would reach 12.5 after scaling.
				ExpectNear(Range.GetMin(), GfVec3d(-0.25, -0.25, 0));
				ExpectNear(Range.GetMax(), GfVec3d(0.25, 0.25, 0.5));
				// A prim without geometry gives an empty range, which callers must test for before
				// they read its minimum or maximum.
				EXPECT_TRUE(Cache.ComputeWorldBound(Stage->GetPrimAtPath(SdfPath("/Empty"))).ComputeAlignedRange().IsEmpty());
				// The last two arguments leave extent hints off and ignore visibility, so this
				// cache includes the sphere as well as the guide.
				UsdGeomBBoxCache WithGuides(UsdTimeCode::Default(), {UsdGeomTokens->default_, UsdGeomTokens->guide}, false, true);
				const GfRange3d All = WithGuides.ComputeWorldBound(Stage->GetPrimAtPath(SdfPath("/World"))).ComputeAlignedRange();
				// The guide's corner at 50 becomes 12.5 after the 0.25 scale, further out than the
				// sphere, whose radius of 40 becomes 10.
				ExpectNear(All.GetMax(), GfVec3d(12.5, 12.5, 12.5));
			});
	}

	// World supplies a binding that everything below can inherit. Direct binds different materials
	// for general use and for physics, its two subsets differ only in the purpose of their
	// binding, and Forced overrules the mesh below it. Only Direct lists MaterialBindingAPI, yet
	// the test expects the bindings on the other prims to count as well.
	const char* const BindingScene = R"(#usda 1.0
def Xform "World"
{
    rel material:binding = </World/Looks/Base>
    def Xform "Body"
    {
        def Mesh "Inherits" {}
        def Mesh "Direct" ( prepend apiSchemas = ["MaterialBindingAPI"] )
        {
            rel material:binding = </World/Looks/Paint>
            rel material:binding:physics = </World/Looks/Steel>
            def GeomSubset "Trim" { rel material:binding = </World/Looks/Chrome> }
            def GeomSubset "OnlyPreview" { rel material:binding:preview = </World/Looks/Chrome> }
        }
    }
    def Xform "Forced"
    {
        rel material:binding = </World/Looks/Steel> ( bindMaterialAs = "strongerThanDescendants" )
        def Mesh "Overridden" { rel material:binding = </World/Looks/Paint> }
    }
    def Scope "Looks"
    {
        def Material "Base" {}
        def Material "Paint" {}
        def Material "Steel" {}
        def Material "Chrome" {}
    }
}
)";

	// Walks the resolution rules: the nearest binding wins, a purpose without its own binding
	// falls back to the general one, and a binding marked strongerThanDescendants on an ancestor
	// beats the prim's own.
	TEST(UsdStageComputations, MaterialBindingResolution)
	{
		struct FBindingCase
		{
			const char* Prim;
			const char* Purpose;
			const char* Expected;
		};
		// Forced/Overridden binds Paint itself but must resolve to Steel because of the strength
		// set on its parent. Body/Direct has a physics binding of its own, so it resolves to Steel
		// there without any fallback.
		const FBindingCase Cases[] = {
			{"/World/Body/Inherits", "", "/World/Looks/Base"},
			{"/World/Body/Direct", "", "/World/Looks/Paint"},
			{"/World/Body/Direct", "physics", "/World/Looks/Steel"},
			{"/World/Body/Inherits", "physics", "/World/Looks/Base"}, // falls back to all purposes
			{"/World/Body/Direct/Trim", "", "/World/Looks/Chrome"},
			{"/World/Body/Direct/OnlyPreview", "", "/World/Looks/Paint"}, // its own binding is preview only
			{"/World/Body/Direct/OnlyPreview", "preview", "/World/Looks/Chrome"},
			{"/World/Forced/Overridden", "", "/World/Looks/Steel"},
		};
		ForEveryLayerForm(BindingScene, [&](const UsdStageRefPtr& Stage) {
			for (const FBindingCase& Case : Cases)
			{
				// Receives the relationship that won, which may belong to an ancestor of the prim
				// being asked.
				UsdRelationship Binding;
				const UsdShadeMaterial Material =
					UsdShadeMaterialBindingAPI(Stage->GetPrimAtPath(SdfPath(Case.Prim))).ComputeBoundMaterial(TfToken(Case.Purpose), &Binding);
				ASSERT_TRUE(Material) << Case.Prim << " for '" << Case.Purpose << "'";
				EXPECT_EQ(Material.GetPath(), SdfPath(Case.Expected)) << Case.Prim << " for '" << Case.Purpose << "'";
				EXPECT_TRUE(Binding.IsValid());
			}
			const UsdPrim Direct = Stage->GetPrimAtPath(SdfPath("/World/Body/Direct"));
			EXPECT_TRUE(Direct.HasAPI<UsdShadeMaterialBindingAPI>());
			// The suffix records whether the subset has the relationship named exactly
			// material:binding. A purpose-specific name such as material:binding:preview does not
			// match, so OnlyPreview gets a minus.
			std::vector<std::string> Subsets;
			for (const UsdGeomSubset& Subset : UsdGeomSubset::GetAllGeomSubsets(UsdGeomImageable(Direct)))
			{
				Subsets.push_back(Subset.GetPrim().GetName().GetString() + (Subset.GetPrim().HasRelationship(TfToken("material:binding")) ? "+" : "-"));
			}
			EXPECT_EQ(Subsets, (std::vector<std::string>{"Trim+", "OnlyPreview-"}));
		});
	}

	// The surface output reaches its shader through a node graph, and the diffuse colour reaches
	// its texture through a second shader, so both lookups need more than one step. Roughness has
	// a plain value and no connection.
	const char* const MaterialScene = R"(#usda 1.0
def Material "Mat"
{
    token outputs:surface.connect = </Mat/Graph.outputs:surface>
    def NodeGraph "Graph"
    {
        token outputs:surface.connect = </Mat/Surface.outputs:surface>
    }
    def Shader "Surface"
    {
        uniform token info:id = "UsdPreviewSurface"
        color3f inputs:diffuseColor.connect = </Mat/Tint.outputs:rgb>
        float inputs:roughness = 0.25
        token outputs:surface
    }
    def Shader "Tint"
    {
        uniform token info:id = "UsdMultiply"
        color3f inputs:rgb.connect = </Mat/Albedo.outputs:rgb>
        color3f outputs:rgb
    }
    def Shader "Albedo"
    {
        uniform token info:id = "UsdUVTexture"
        asset inputs:file = @textures/albedo.png@
        token inputs:sourceColorSpace = "sRGB"
        float4 inputs:scale = (0.5, 0.5, 0.5, 1)
        color3f outputs:rgb
    }
}
)";

	TEST(UsdStageComputations, SurfaceSourceAndConnectedTextureSources)
	{
		ForEveryLayerForm(MaterialScene, [](const UsdStageRefPtr& Stage) {
			const UsdShadeMaterial Material(Stage->GetPrimAtPath(SdfPath("/Mat")));
			ASSERT_TRUE(Material);
			TfToken SourceName;
			// Follows the whole chain from the material's output through Graph to the Surface
			// shader, and so returns the shader instead of the node graph in between.
			const UsdShadeShader Surface = Material.ComputeSurfaceSource({UsdShadeTokens->universalRenderContext}, &SourceName);
			ASSERT_TRUE(Surface);
			EXPECT_EQ(Surface.GetPath(), SdfPath("/Mat/Surface"));
			// Source names come back without their namespace, so outputs:surface is reported as
			// surface.
			EXPECT_EQ(SourceName, TfToken("surface"));
			TfToken Id;
			ASSERT_TRUE(Surface.GetShaderId(&Id));
			EXPECT_EQ(Id, TfToken("UsdPreviewSurface"));

			const UsdShadeInput Diffuse = Surface.GetInput(TfToken("diffuseColor"));
			ASSERT_TRUE(Diffuse);
			EXPECT_TRUE(UsdShadeInput::IsInput(Diffuse.GetAttr()));
			UsdShadeConnectableAPI Source;
			// Starts as Invalid, so the later check for Output shows that the call filled it in.
			UsdShadeAttributeType Type = UsdShadeAttributeType::Invalid;
			// Moves a single connection at a time: the diffuse colour leads to Tint, and reaching
			// the texture takes a second call from Tint's own input.
			ASSERT_TRUE(UsdShadeConnectableAPI::GetConnectedSource(Diffuse, &Source, &SourceName, &Type));
			EXPECT_EQ(Source.GetPath(), SdfPath("/Mat/Tint"));
			EXPECT_EQ(SourceName, TfToken("rgb"));
			EXPECT_EQ(Type, UsdShadeAttributeType::Output);
			const UsdShadeShader Tint(Source.GetPrim());
			ASSERT_TRUE(Tint);
			// SourceName still holds rgb from the previous call. It can name the input here
			// because Tint calls both its input and its output rgb; the input is looked up before
			// the call overwrites the name.
			ASSERT_TRUE(UsdShadeConnectableAPI::GetConnectedSource(Tint.GetInput(SourceName), &Source, &SourceName, &Type));
			const UsdShadeShader Albedo(Source.GetPrim());
			ASSERT_TRUE(Albedo.GetShaderId(&Id));
			EXPECT_EQ(Id, TfToken("UsdUVTexture"));
			GfVec4f Scale;
			EXPECT_TRUE(Albedo.GetInput(TfToken("scale")).Get(&Scale));
			EXPECT_FLOAT_EQ(Scale[0], 0.5f);
			// Asking for an input that was never authored gives an invalid object that tests
			// false, so callers can check it before reading.
			EXPECT_FALSE(Albedo.GetInput(TfToken("bias")));

			const UsdShadeInput Roughness = Surface.GetInput(TfToken("roughness"));
			// An input with a value but no connection reports no source, which is how a constant
			// is told apart from a texture; the value is then read directly.
			EXPECT_FALSE(UsdShadeConnectableAPI::GetConnectedSource(Roughness, &Source, &SourceName, &Type));
			float Value = 0;
			EXPECT_TRUE(Roughness.GetAttr().HasAuthoredValue());
			EXPECT_TRUE(Roughness.Get(&Value));
			EXPECT_FLOAT_EQ(Value, 0.25f);
		});
	}

	// Separates three situations that a reader has to tell apart: a value authored in the scene, a
	// fallback supplied by an applied schema, and a schema that is not applied at all.
	TEST(UsdStageComputations, PhysicsSchemasAndTheirFallbacks)
	{
		ForEveryLayerForm(R"(#usda 1.0
def Xform "World" ( prepend apiSchemas = ["PhysicsRigidBodyAPI", "PhysicsMassAPI"] )
{
    float physics:mass = 5
    bool physics:kinematicEnabled = true
    def Mesh "Collider" ( prepend apiSchemas = ["PhysicsCollisionAPI", "PhysicsMeshCollisionAPI"] )
    {
        uniform token physics:approximation = "convexHull"
        bool physics:collisionEnabled = false
        rel material:binding:physics = </World/PhysicsMaterial>
    }
    def Material "PhysicsMaterial" ( prepend apiSchemas = ["PhysicsMaterialAPI"] )
    {
        float physics:staticFriction = 0.6
        float physics:dynamicFriction = 0.5
    }
    def Xform "Plain" {}
}
)",
			[](const UsdStageRefPtr& Stage) {
				const UsdPrim World = Stage->GetPrimAtPath(SdfPath("/World"));
				// The applied schemas must come back in the order in which they were authored.
				EXPECT_EQ(World.GetAppliedSchemas(), (TfTokenVector{TfToken("PhysicsRigidBodyAPI"), TfToken("PhysicsMassAPI")}));
				ASSERT_TRUE(World.HasAPI<UsdPhysicsRigidBodyAPI>());
				const UsdPhysicsRigidBodyAPI Body(World);
				EXPECT_TRUE(Body);
				bool bEnabled = false;
				// HasAuthoredValue is false while Get still succeeds, because Get also returns the
				// schema's fallback. Code that needs to know what the scene itself says must ask
				// both.
				EXPECT_FALSE(Body.GetRigidBodyEnabledAttr().HasAuthoredValue());
				EXPECT_TRUE(Body.GetRigidBodyEnabledAttr().Get(&bEnabled));
				EXPECT_TRUE(bEnabled) << "the schema's fallback";
				bool bKinematic = false;
				EXPECT_TRUE(Body.GetKinematicEnabledAttr().Get(&bKinematic));
				EXPECT_TRUE(bKinematic);
				// Density starts at -1 because its fallback is 0; starting at 0 would hide a read
				// that did nothing.
				float Mass = 0, Density = -1;
				EXPECT_TRUE(UsdPhysicsMassAPI(World).GetMassAttr().Get(&Mass));
				EXPECT_FLOAT_EQ(Mass, 5.0f);
				EXPECT_FALSE(UsdPhysicsMassAPI(World).GetDensityAttr().HasAuthoredValue());
				EXPECT_TRUE(UsdPhysicsMassAPI(World).GetDensityAttr().Get(&Density));
				EXPECT_FLOAT_EQ(Density, 0.0f);

				const UsdPrim Collider = Stage->GetPrimAtPath(SdfPath("/World/Collider"));
				EXPECT_TRUE(Collider.HasAPI<UsdPhysicsCollisionAPI>());
				TfToken Approximation;
				EXPECT_TRUE(UsdPhysicsMeshCollisionAPI(Collider).GetApproximationAttr().Get(&Approximation));
				EXPECT_EQ(Approximation, TfToken("convexHull"));
				// Starts as true, the opposite of the authored false, so the check cannot pass on
				// an untouched variable.
				bool bCollision = true;
				EXPECT_TRUE(UsdPhysicsCollisionAPI(Collider).GetCollisionEnabledAttr().Get(&bCollision));
				EXPECT_FALSE(bCollision);
				// Asks for the physics purpose, since the collider binds its material only under
				// that name. The friction values are then read from the bound material's prim.
				const UsdShadeMaterial Bound = UsdShadeMaterialBindingAPI(Collider).ComputeBoundMaterial(TfToken("physics"));
				EXPECT_EQ(Bound.GetPath(), SdfPath("/World/PhysicsMaterial"));
				const UsdPhysicsMaterialAPI Surface(Bound.GetPrim());
				ASSERT_TRUE(Surface);
				float Friction = 0;
				EXPECT_TRUE(Surface.GetStaticFrictionAttr().Get(&Friction));
				EXPECT_FLOAT_EQ(Friction, 0.6f);
				EXPECT_FALSE(Surface.GetRestitutionAttr().HasAuthoredValue());

				const UsdPrim Plain = Stage->GetPrimAtPath(SdfPath("/World/Plain"));
				// A schema object can be built on a prim that lacks the API. It tests false, and
				// its attribute getter returns an invalid attribute instead of the fallback.
				EXPECT_FALSE(UsdPhysicsRigidBodyAPI(Plain));
				EXPECT_FALSE(UsdPhysicsRigidBodyAPI(Plain).GetRigidBodyEnabledAttr().IsValid());
			});
	}

	// Reads custom attributes that are found by name prefix, and nested dictionaries that are
	// addressed by colon-separated paths.
	TEST(UsdStageComputations, SemanticLabelsAndCustomDataAtNestedPaths)
	{
		ForEveryLayerForm(R"(#usda 1.0
def Xform "World" (
    customData = {
        dictionary quorvane = { dictionary enrichment = { string name = "Crate" dictionary physics = { double density = 700 } } }
        string plain = "{\"enrichment\": {\"a\": 1}}"
    }
)
{
    token[] semantics:labels:class = [" crate ", "", "box"]
    string semantics:labels:material = "wood"
    token[] semantics:labels:class_qcode = ["Q815738", "Q3216816"]
    float physxRigidBody:linearDamping = 0
}
)",
			[](const UsdStageRefPtr& Stage) {
				const UsdPrim World = Stage->GetPrimAtPath(SdfPath("/World"));
				std::vector<std::string> Labels;
				// Attributes come back sorted by name, not in authored order, which is why
				// class_qcode is expected before material although it is written last.
				for (const UsdAttribute& Attribute : World.GetAttributes())
				{
					// Searching backwards from position 0 can match only at the start of the name,
					// so this is a prefix test.
					if (Attribute.GetName().GetString().rfind("semantics:labels:", 0) == 0)
					{
						// 17 is the length of the prefix semantics:labels: (9 + 1 + 6 + 1), so
						// semantics:labels:class leaves class.
						Labels.push_back(Attribute.GetName().GetString().substr(17));
					}
				}
				EXPECT_EQ(Labels, (std::vector<std::string>{"class", "class_qcode", "material"}));
				VtTokenArray Classes;
				ASSERT_TRUE(World.GetAttribute(TfToken("semantics:labels:class")).Get(&Classes));
				// The array must come back as authored, with the spaces around crate and the blank
				// entry kept; any trimming or filtering is up to the reader.
				EXPECT_EQ(Classes, (VtTokenArray{TfToken(" crate "), TfToken(""), TfToken("box")}));
				// Starts at -1 so that an authored 0 can be told from a failed read.
				float Damping = -1;
				EXPECT_TRUE(World.GetAttribute(TfToken("physxRigidBody:linearDamping")).HasAuthoredValue());
				EXPECT_TRUE(World.GetAttribute(TfToken("physxRigidBody:linearDamping")).Get(&Damping));
				EXPECT_FLOAT_EQ(Damping, 0.0f);
				EXPECT_FALSE(World.GetAttribute(TfToken("physxRigidBody:angularDamping")).IsValid());

				// Held in a named variable because the pointers obtained from it below point into
				// this dictionary.
				const VtDictionary Data = World.GetCustomData();
				const VtValue* Enrichment = Data.GetValueAtPath("quorvane:enrichment");
				ASSERT_TRUE(Enrichment);
				// UncheckedGet below does not test the type, so this check has to come first.
				ASSERT_TRUE(Enrichment->IsHolding<VtDictionary>());
				// The path is relative to the dictionary it is called on, so it starts at physics
				// and not at quorvane.
				const VtValue* Density = Enrichment->UncheckedGet<VtDictionary>().GetValueAtPath("physics:density");
				ASSERT_TRUE(Density);
				EXPECT_EQ(Density->Get<double>(), 700.0);
				EXPECT_EQ(World.GetCustomDataByKey(TfToken("quorvane:enrichment:name")).Get<std::string>(), "Crate");
				// The string looks like JSON with an enrichment key, but the path lookup goes only
				// through real dictionaries and does not parse text.
				EXPECT_FALSE(Data.GetValueAtPath("plain:enrichment")) << "a text value is not a dictionary";
				EXPECT_TRUE(World.GetCustomDataByKey(TfToken("missing:key")).IsEmpty());
			});
	}

	// Asset paths are resolved relative to the package that holds the layer. Entries in the
	// package resolve, while paths that climb out, absolute paths and device paths must stay
	// unresolved.
	TEST(UsdStageComputations, TexturesResolveInsideTheSamePackageOnly)
	{
		FUsdScratch Scratch;
		// The file really exists beside the package, so when the climbing and absolute paths fail
		// to resolve, the reason cannot be a missing file.
		Scratch.Write("outside.png", PngBytes);
		const std::string Usda = R"(#usda 1.0
def Shader "Tex"
{
    asset inputs:file = @textures/albedo.png@
    asset inputs:dotted = @./textures/../textures/albedo.png@
    asset inputs:missing = @textures/none.png@
    asset inputs:climbing = @../outside.png@
    asset inputs:absolute = @)" + Scratch.PathOf("outside.png") + R"(@
    asset inputs:device = @/dev/zero@
}
)";
		std::string Error;
		UsdStageRefPtr Stage = OpenFixture(Scratch, Usda, EUsdForm::Package, &Error, {{"textures/albedo.png", PngBytes}});
		ASSERT_TRUE(Stage) << Error;
		const UsdPrim Tex = Stage->GetPrimAtPath(SdfPath("/Tex"));
		// Relies on OpenFixture writing the package under this name in the scratch folder;
		// renaming it there breaks the expected paths.
		const std::string Package = Scratch.PathOf("scene.usdz");
		// A resolved package path has the form package[entry]. The dotted input shows that the
		// entry part is normalised: ./textures/../textures/albedo.png ends at the same entry as
		// the plain path.
		const std::pair<const char*, std::string> Expected[] = {{"inputs:file", Package + "[textures/albedo.png]"},
			{"inputs:dotted", Package + "[textures/albedo.png]"}, {"inputs:missing", ""}, {"inputs:climbing", ""},
			{"inputs:absolute", ""}, {"inputs:device", ""}};
		for (const auto& [Name, Resolved] : Expected)
		{
			SdfAssetPath Path;
			ASSERT_TRUE(Tex.GetAttribute(TfToken(Name)).Get(&Path)) << Name;
			EXPECT_EQ(Path.GetResolvedPath(), Resolved) << Name;
		}
		SdfAssetPath File;
		Tex.GetAttribute(TfToken("inputs:file")).Get(&File);
		// The authored path stays available next to the resolved one and is not rewritten.
		EXPECT_EQ(File.GetAssetPath(), "textures/albedo.png");
		std::shared_ptr<ArAsset> Asset = ArGetResolver().OpenAsset(ArResolvedPath(File.GetResolvedPath()));
		ASSERT_TRUE(Asset);
		ASSERT_EQ(Asset->GetSize(), PngBytes.size());
		EXPECT_EQ(std::string(Asset->GetBuffer().get(), Asset->GetSize()), PngBytes);
		char Head[4] = {};
		// Reads four bytes from offset 1, skipping the first signature byte, so the result begins
		// with PNG. This shows that the offset counts from the start of the entry and not of the
		// package.
		EXPECT_EQ(Asset->Read(Head, 4, 1), 4u);
		EXPECT_EQ(std::string(Head, 4), "PNG\r");
		// Set only now, so it covers just the two failing opens below. The last check needs at
		// least one error from them, not one from each.
		TfErrorMark Mark;
		EXPECT_FALSE(ArGetResolver().OpenAsset(ArResolvedPath(Package + "[textures/none.png]")));
		EXPECT_FALSE(ArGetResolver().OpenAsset(ArResolvedPath("/dev/zero")));
		EXPECT_FALSE(Mark.IsClean());
	}

	// Builds one package by hand with sublayers, a reference and a payload, mixing text and binary
	// layers. Different numbers at each level show which opinion won.
	TEST(UsdStageComputations, SublayersReferencesAndPayloadsComposeStrongestFirst)
	{
		FUsdScratch Scratch;
		const std::string Root = R"(#usda 1.0
(
    defaultPrim = "World"
    subLayers = [@layers/strong.usda@, @layers/weak.usdc@]
)
def Xform "World"
{
    float fromRoot = 1
    def "Prop" ( prepend references = @parts/prop.usdc@ ) { float size = 3 }
    def "Heavy" ( payload = @parts/prop.usdc@</Other> ) {}
}
)";
		const std::string Strong = "#usda 1.0\nover \"World\" { float fromRoot = 2\n float shared = 10 }\n";
		const std::string Weak = "#usda 1.0\nover \"World\" { float shared = 20\n float weakOnly = 30 }\n";
		const std::string Prop = R"(#usda 1.0
(
    defaultPrim = "Prop"
)
def Xform "Prop" { float size = 1
 float color = 7
 def Mesh "Geom" {} }
def Xform "Other" { def Mesh "Big" {} }
)";
		// The root layer has to be the first entry, because a usdz package is opened through its
		// first file. The other names must match the relative asset paths written in the layers.
		const std::vector<UsdTestWriter::FZipEntry> Entries = {{"root.usda", Root}, {"layers/strong.usda", Strong},
			{"layers/weak.usdc", UsdTestWriter::TextToCrate(Weak)}, {"parts/prop.usdc", UsdTestWriter::TextToCrate(Prop)}};
		TfErrorMark Mark;
		UsdStageRefPtr Stage = UsdStage::Open(Scratch.Write("scene.usdz", UsdTestWriter::WriteZip(Entries)));
		ASSERT_TRUE(Stage) << Mark.GetAllCommentary();
		const UsdPrim World = Stage->GetDefaultPrim();
		// Returns -1 when the attribute is missing or is not a float, a value no expectation uses,
		// so a lost opinion fails the comparison.
		const auto Number = [](const UsdPrim& Prim, const char* Name)
		{
			float Value = -1;
			Prim.GetAttribute(TfToken(Name)).Get(&Value);
			return Value;
		};
		// The root layer's 1 beats the 2 in strong.usda; shared comes from strong.usda because it
		// is listed before weak.usdc; weakOnly has a single opinion and comes through from the
		// weakest layer.
		EXPECT_EQ(Number(World, "fromRoot"), 1.0f);
		EXPECT_EQ(Number(World, "shared"), 10.0f);
		EXPECT_EQ(Number(World, "weakOnly"), 30.0f);
		const UsdPrim Prop1 = Stage->GetPrimAtPath(SdfPath("/World/Prop"));
		// The local size 3 overrides the referenced 1, while color has no local opinion and keeps
		// the referenced 7.
		EXPECT_EQ(Number(Prop1, "size"), 3.0f);
		EXPECT_EQ(Number(Prop1, "color"), 7.0f);
		// The root layer defines Prop without a type, so the type must come from the referenced
		// prim, which is found through the defaultPrim of prop.usdc.
		EXPECT_EQ(Prop1.GetTypeName(), TfToken("Xform"));
		EXPECT_TRUE(Stage->GetPrimAtPath(SdfPath("/World/Prop/Geom")));
		// The payload names /Other explicitly, so its child Big appears under Heavy. Stages load
		// payloads on opening unless told otherwise.
		EXPECT_TRUE(Stage->GetPrimAtPath(SdfPath("/World/Heavy/Big")));
		EXPECT_TRUE(Stage->GetPrimAtPath(SdfPath("/World/Heavy")).HasAuthoredPayloads());
		// Passing false leaves out the session layer, giving the root and its two sublayers. The
		// referenced prop.usdc belongs to a separate layer stack and is not counted.
		EXPECT_EQ(Stage->GetLayerStack(false).size(), 3u);
	}

	// Edits made in the session layer must show in composed results while both the root layer in
	// memory and the file on disk stay as they were.
	TEST(UsdStageComputations, SessionLayerEditsChangeTheStageButNotTheFile)
	{
		FUsdScratch Scratch;
		const std::string Usda = "#usda 1.0\ndef Xform \"Root\" { def Xform \"Part\" {} }\n";
		const std::string Path = Scratch.Write("scene.usdc", UsdTestWriter::TextToCrate(Usda));
		// The bytes are read before the stage opens, so the comparison at the end covers
		// everything that happens in between.
		std::ifstream Before(Path, std::ios::binary);
		// The extra parentheses around the first iterator keep this from being parsed as a
		// function declaration.
		const std::string Original((std::istreambuf_iterator<char>(Before)), std::istreambuf_iterator<char>());
		UsdStageRefPtr Stage = UsdStage::Open(Path);
		ASSERT_TRUE(Stage);
		const UsdPrim Part = Stage->GetPrimAtPath(SdfPath("/Root/Part"));
		TfToken Kind;
		EXPECT_FALSE(UsdModelAPI(Part).GetKind(&Kind));
		{
			// Redirects edits to the session layer for this block only; its destructor restores
			// the previous target, which the check after the block confirms.
			UsdEditContext Context(Stage, UsdEditTarget(Stage->GetSessionLayer()));
			EXPECT_TRUE(UsdModelAPI(Part).SetKind(KindTokens->component));
			EXPECT_EQ(Stage->GetEditTarget().GetLayer(), Stage->GetSessionLayer());
		}
		EXPECT_EQ(Stage->GetEditTarget().GetLayer(), Stage->GetRootLayer());
		ASSERT_TRUE(UsdModelAPI(Part).GetKind(&Kind)) << "the handle stays valid across the recomposition";
		EXPECT_EQ(Kind, KindTokens->component);
		// The edit creates a spec for the prim in the session layer, and the root layer must not
		// gain the kind field.
		EXPECT_TRUE(Stage->GetSessionLayer()->HasSpec(SdfPath("/Root/Part")));
		EXPECT_FALSE(Stage->GetRootLayer()->HasField(SdfPath("/Root/Part"), TfToken("kind")));
		std::ifstream After(Path, std::ios::binary);
		EXPECT_EQ(std::string((std::istreambuf_iterator<char>(After)), std::istreambuf_iterator<char>()), Original);
	}

	// The default predicate accepts prims that are active, loaded, defined and not abstract.
	// Template is abstract, Overlay is only an over, and Off is inactive, so each is excluded for
	// a different reason.
	TEST(UsdStageComputations, TraversalSkipsWhatTheDefaultPredicateExcludes)
	{
		ForEveryLayerForm(R"(#usda 1.0
class "Template" { def Mesh "M" {} }
over "Overlay" { def Mesh "M" {} }
def Xform "Off" ( active = false ) { def Mesh "M" {} }
def Xform "World"
{
    def "Instance" ( instanceable = true references = </Template> ) {}
    def Mesh "Visible" {}
}
)",
			[](const UsdStageRefPtr& Stage) {
				const auto Paths = [](const UsdPrimRange& Range)
				{
					std::vector<std::string> Out;
					for (const UsdPrim& Prim : Range)
					{
						Out.push_back(Prim.GetPath().GetString());
					}
					return Out;
				};
				// The instance itself is visited but its contents are not; code that needs the
				// meshes inside instances has to ask for instance proxies, as the next check does.
				EXPECT_EQ(Paths(Stage->Traverse()), (std::vector<std::string>{"/World", "/World/Instance", "/World/Visible"}));
				EXPECT_EQ(Paths(Stage->Traverse(UsdTraverseInstanceProxies(UsdPrimDefaultPredicate))),
					(std::vector<std::string>{"/World", "/World/Instance", "/World/Instance/M", "/World/Visible"}));
				EXPECT_TRUE(Stage->GetPrimAtPath(SdfPath("/World/Instance")).IsInstance());
				EXPECT_TRUE(Stage->GetPrimAtPath(SdfPath("/World/Instance/M")).IsInstanceProxy());
				EXPECT_FALSE(Stage->GetPrimAtPath(SdfPath("/Off/M"))) << "an inactive prim has no children";
				EXPECT_FALSE(Stage->GetDefaultPrim());
				// GetChildren applies the default predicate and finds only World, while
				// GetAllChildren also returns Template, Overlay and Off.
				EXPECT_EQ(Stage->GetPseudoRoot().GetChildren().size(), 1u);
				EXPECT_EQ(Stage->GetPseudoRoot().GetAllChildren().size(), 4u);
			});
	}

	// Reads a quad made of two triangles, with texture coordinates stored as two values and six
	// indices.
	TEST(UsdStageComputations, MeshDataAndPrimvarsReadThroughTheSchemas)
	{
		ForEveryLayerForm(R"(#usda 1.0
def Mesh "Quad"
{
    int[] faceVertexCounts = [3, 3]
    int[] faceVertexIndices = [0, 1, 2, 0, 2, 3]
    point3f[] points = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]
    texCoord2f[] primvars:st = [(0, 0), (1, 1)] ( interpolation = "faceVarying" )
    int[] primvars:st:indices = [0, 1, 1, 0, 1, 0]
}
)",
			[](const UsdStageRefPtr& Stage) {
				const UsdGeomMesh Mesh(Stage->GetPrimAtPath(SdfPath("/Quad")));
				ASSERT_TRUE(Mesh);
				VtIntArray Counts;
				ASSERT_TRUE(Mesh.GetFaceVertexCountsAttr().Get(&Counts));
				EXPECT_EQ(Counts, (VtIntArray{3, 3}));
				VtVec3fArray Points;
				ASSERT_TRUE(Mesh.GetPointsAttr().Get(&Points));
				EXPECT_EQ(Points.size(), 4u);
				TfToken Scheme;
				EXPECT_TRUE(Mesh.GetSubdivisionSchemeAttr().Get(&Scheme));
				// The scene does not author a subdivision scheme, so the schema's fallback is
				// returned. A mesh meant to stay flat has to author none.
				EXPECT_EQ(Scheme, TfToken("catmullClark"));
				const UsdGeomPrimvar St = UsdGeomPrimvarsAPI(Mesh.GetPrim()).GetPrimvar(TfToken("st"));
				ASSERT_TRUE(St);
				EXPECT_EQ(St.GetInterpolation(), TfToken("faceVarying"));
				EXPECT_TRUE(St.IsIndexed());
				VtValue Flat;
				// Flattening replaces each index with its value: the six indices 0, 1, 1, 0, 1, 0
				// give six coordinates, one per face corner (3 + 3). Element 1 has index 1 and so
				// becomes (1, 1).
				ASSERT_TRUE(St.ComputeFlattened(&Flat));
				// The flattened result is a generic value, so its type has to be confirmed before
				// the unchecked reads below.
				ASSERT_TRUE(Flat.IsHolding<VtVec2fArray>());
				EXPECT_EQ(Flat.UncheckedGet<VtVec2fArray>().size(), 6u);
				EXPECT_EQ(Flat.UncheckedGet<VtVec2fArray>()[1], GfVec2f(1, 1));
			});
	}
}
