// One table of scenes, each written as text, as a binary layer, as a package and back as text by
// the text writer (from the parsed text and from the binary layer): every reading must give the
// same stage, and each scene shows the fact it was written for.
#include "UsdStageDump.h"
#include "UsdTestSupport.h"

#include <gtest/gtest.h>

#include <map>

// Runs a table of USD scenes through two parameterised gtest cases, one at stage level and one at
// layer level. The stage test goes through OpenFixture and UsdStageDump and compares strings, so a
// difference in composition or value resolution appears as a text difference. The layer test goes
// through UsdTestWriter without opening a stage, which also reaches content a composed stage
// hides, such as the variants that are not selected. The two tests share only the constant scene
// table, so covering another scene takes just one more row.
PXR_NAMESPACE_USING_DIRECTIVE

namespace
{
	// One row of the table. The scene and its name point at string literals, so a copy of the row
	// made by gtest stays valid for the whole run.
	struct FSceneCase
	{
		const char* Name;
		const char* Usda;
		// Matched as substrings of the text dump and in no particular order, so a fragment such as
		// " proxy=1" is enough and an entry may itself contain a line break.
		std::vector<const char*> Expected; // lines the dump must hold
	};

	// Expected floats carry nine significant digits, so the authored 0.2 appears as 0.200000003,
	// while the double 0.1 stays 0.1. In the mesh scene, widths (20 values, two distinct) and
	// noise (17 values, all different) exceed 16 elements, the length from which OpenUSD's crate
	// format can compress numeric arrays. In the reference scene, ChairA's own height 2 beats the
	// referenced 1, and the binding target /Prototypes/Chair/Look is remapped to
	// /World/ChairA/Look.
	const FSceneCase SceneCases[] = {
		{"MetadataAndTypes", R"(#usda 1.0
(
    defaultPrim = "World"
    upAxis = "Z"
    metersPerUnit = 1
    kilogramsPerUnit = 0.5
    doc = "a scene"
)
def Xform "World" (
    kind = "component"
    prepend apiSchemas = ["PhysicsRigidBodyAPI", "PhysicsMassAPI"]
    assetInfo = { string name = "crate" asset identifier = @crate.usdz@ }
    customData = {
        dictionary quorvane = {
            dictionary enrichment = { string title = "Crate" int count = 3 double[] sizes = [0.5, 1.5] }
        }
    }
)
{
    float physics:mass = 5
    bool physxRigidBody:enableCCD = false
    float physxRigidBody:linearDamping = 0
    token[] semantics:labels:class_qcode = ["Q815738", "Q3216816"]
    string note = "line\nbreak \"quoted\""
    int64 big = 9000000000
    uint count = 7
    half small = 0.5
    double precise = 0.1
    double3 offset = (1.25, -2, 300000.5)
    quatf turn = (1, 0, 0, 0)
    matrix4d frame = ((2, 0, 0, 0), (0, 2, 0, 0), (0, 0, 2, 0), (1, 2, 3, 1))
    color3f[] primvars:displayColor = [(0.2, 0.4, 0.6)] (interpolation = "constant")
    custom uniform token mode = "fast"
    float blocked = None
    float3 xformOp:translate.timeSamples = { 0: (0, 0, 0), 10: (1, 1, 1) }
}
)",
			{"stage upAxis = Z", "stage metersPerUnit = 1", "stage kilogramsPerUnit = 0.5", "api=PhysicsRigidBodyAPI api=PhysicsMassAPI",
				"kind=component", "quorvane: {enrichment: {count: 3; sizes: [0.5, 1.5]; title: Crate; }; }",
				"identifier: @crate.usdz@", "physics:mass : float = 5", "semantics:labels:class_qcode : token[] = [Q815738, Q3216816]",
				"note : string = line\nbreak \"quoted\"", "big : int64 = 9000000000", "precise : double = 0.1",
				"offset : double3 = (1.25, -2, 300000.5)", "frame : matrix4d = ((2, 0, 0, 0), (0, 2, 0, 0), (0, 0, 2, 0), (1, 2, 3, 1))",
				"primvars:displayColor : color3f[] = [(0.200000003, 0.400000006, 0.600000024)] interpolation=constant",
				"blocked : float = <none>"}},
		{"MeshWithSubsetsAndBindings", R"(#usda 1.0
(
    defaultPrim = "World"
)
def Xform "World"
{
    def Mesh "Mesh" (
        prepend apiSchemas = ["MaterialBindingAPI"]
    )
    {
        int[] faceVertexCounts = [4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4]
        int[] faceVertexIndices = [0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7]
        float[] widths = [1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2.5, 2.5, 2.5, 1]
        float[] noise = [0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.7, 1.8]
        point3f[] points = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1)]
        texCoord2f[] primvars:st = [(0, 0), (1, 0), (1, 1), (0, 1)] (interpolation = "faceVarying")
        int[] primvars:st:indices = [0, 1, 2, 3]
        rel material:binding = </World/Looks/Red>
        def GeomSubset "Top"
        {
            uniform token elementType = "face"
            uniform token familyName = "materialBind"
            int[] indices = [0, 1]
            rel material:binding = </World/Looks/Blue>
        }
    }
    def Scope "Looks"
    {
        def Material "Red"
        {
            token outputs:surface.connect = </World/Looks/Red/Surface.outputs:surface>
            def Shader "Surface"
            {
                uniform token info:id = "UsdPreviewSurface"
                color3f inputs:diffuseColor = (1, 0, 0)
                token outputs:surface
            }
        }
        def Material "Blue"
        {
        }
    }
}
)",
			{"faceVertexCounts : int[] = [4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4]",
				"widths : float[] = [1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2.5, 2.5, 2.5, 1]",
				"noise : float[] = [0.100000001, 0.200000003", "rel material:binding -> /World/Looks/Red",
				"outputs:surface : token = <none> <- /World/Looks/Red/Surface.outputs:surface",
				"/World/Mesh/Top type=GeomSubset", "primvars:st : texCoord2f[] = [(0, 0), (1, 0), (1, 1), (0, 1)] interpolation=faceVarying"}},
		{"VariantsSelectedAsAuthored", R"(#usda 1.0
def Xform "Asset" (
    variants = { string shape = "sphere" string size = "small" }
    prepend variantSets = ["shape", "size"]
)
{
    variantSet "shape" = {
        "cube" {
            def Cube "Geom" { double size = 4 }
        }
        "sphere" {
            def Sphere "Geom" { double radius = 3 }
        }
    }
    variantSet "size" = {
        "small" ( kind = "subcomponent" ) {
            float scale = 0.5
        }
    }
}
)",
			{"/Asset/Geom type=Sphere", "radius : double = 3", "scale : float = 0.5"}},
		{"InternalReferencesAndOverrides", R"(#usda 1.0
(
    defaultPrim = "World"
)
class "Prototypes"
{
    def Xform "Chair"
    {
        float height = 1
        rel material:binding = </Prototypes/Chair/Look>
        def Material "Look" {}
        def Mesh "Seat" { int[] faceVertexCounts = [3] }
    }
}
def Xform "World"
{
    def "ChairA" (
        prepend references = </Prototypes/Chair>
    )
    {
        float height = 2
    }
    def "ChairB" (
        instanceable = true
        references = </Prototypes/Chair>
    )
    {
    }
    def "Off" (active = false)
    {
        def Mesh "Hidden" {}
    }
}
)",
			{"/World/ChairA type=Xform", "height : float = 2", "rel material:binding -> /World/ChairA/Look", "/World/ChairA/Seat type=Mesh",
				"/World/ChairB/Seat type=Mesh spec=0 flags=", " proxy=1", "/World/Off type= spec=0 flags=194 "}},
		{"PayloadAndOrderedChildren", R"(#usda 1.0
def "Root" (
    payload = </Source>
)
{
    def "B" {}
    def "A" {}
    reorder nameChildren = ["A", "B"]
}
over "Source"
{
    def "C" { string from = "payload" }
}
)",
			{"/Root/A", "/Root/C", "from : string = payload"}},
	};

	// Holds no state of its own; it only ties the two tests below to the scene type, so both run
	// once per row.
	class UsdLayerFormats : public ::testing::TestWithParam<FSceneCase>
	{
	};

	TEST_P(UsdLayerFormats, TextBinaryAndPackageGiveTheSameStage)
	{
		const FSceneCase& Case = GetParam();
		// Shared by the five forms of one scene and declared outside the loop, so it outlives the
		// stages opened from it.
		FUsdScratch Scratch;
		const EUsdForm Forms[] = {EUsdForm::Text, EUsdForm::Binary, EUsdForm::Package, EUsdForm::TextRewritten, EUsdForm::BinaryAsText};
		std::map<EUsdForm, std::string> Dumps;
		for (EUsdForm Form : Forms)
		{
			std::string Error;
			UsdStageRefPtr Stage = OpenFixture(Scratch, Case.Usda, Form, &Error);
			// Fatal on purpose: the comparisons below need a dump for each form, and a missing one
			// would be created empty by the map's operator[].
			ASSERT_TRUE(Stage) << UsdFormName(Form) << ": " << Error;
			Dumps[Form] = UsdStageDump(Stage);
		}
		// This reference stays valid during the later lookups, because std::map does not move its
		// elements when others are inserted.
		const std::string& Text = Dumps[EUsdForm::Text];
		for (const char* Line : Case.Expected)
		{
			// Only the text form is searched; the equality checks below carry the result over to
			// the other forms.
			EXPECT_NE(Text.find(Line), std::string::npos) << "missing: " << Line << "\n" << Text;
		}
		EXPECT_EQ(Text, Dumps[EUsdForm::Binary]) << "text and binary layers differ";
		// Compared with the binary dump instead of the text one, so a failure here points at the
		// packaging and not at the binary encoding.
		EXPECT_EQ(Dumps[EUsdForm::Binary], Dumps[EUsdForm::Package]) << "a binary layer reads differently inside a package";
		EXPECT_EQ(Text, Dumps[EUsdForm::TextRewritten]) << "the text writer changed the scene";
		EXPECT_EQ(Text, Dumps[EUsdForm::BinaryAsText]) << "the binary layer written as text reads differently";
	}

	// The layers themselves, not only the stages: text -> layer -> text and text -> binary -> text
	// keep every spec and field, and writing what was read back writes the same text again.
	TEST_P(UsdLayerFormats, WritingAsTextKeepsEverySpecAndField)
	{
		const FSceneCase& Case = GetParam();
		// Collects the errors OpenUSD posts from here on, so a failed write can be reported with
		// its cause.
		TfErrorMark Mark;
		std::string Error;
		const SdfLayerRefPtr Parsed = UsdTestWriter::ParseText(Case.Usda, &Error);
		ASSERT_TRUE(Parsed) << Error;
		// The binary layer is built from the parsed layer, not from the source text, so both
		// layers in the loop start from the same specs.
		const SdfLayerRefPtr FromCrate = UsdTestWriter::ReadCrate(UsdTestWriter::WriteCrate(*Parsed), &Error);
		ASSERT_TRUE(FromCrate) << Error;
		for (const SdfLayerRefPtr& Layer : {Parsed, FromCrate})
		{
			SCOPED_TRACE(Layer == Parsed ? "text -> layer -> text" : "text -> binary -> text");
			const std::string Text = UsdTestWriter::WriteText(*Layer);
			ASSERT_FALSE(Text.empty()) << Mark.GetAllCommentary();
			const SdfLayerRefPtr Reread = UsdTestWriter::ParseText(Text, &Error);
			ASSERT_TRUE(Reread) << Error << "\n" << Text;
			// Comparing layers finds a lost spec or field even where the composed stage would look
			// the same.
			EXPECT_EQ(UsdTestWriter::DiffLayers(*Layer, *Reread), "") << Text;
			// Checks that writing is stable: the text of the reread layer must match the first
			// output byte for byte, including order and number formatting.
			EXPECT_EQ(UsdTestWriter::WriteText(*Reread), Text);
		}
	}

	// The scene name becomes the test name suffix, so it must be unique and use only letters,
	// digits and underscores, as gtest requires.
	INSTANTIATE_TEST_SUITE_P(Scenes, UsdLayerFormats, ::testing::ValuesIn(SceneCases),
		[](const ::testing::TestParamInfo<FSceneCase>& Info) { return std::string(Info.param.Name); });
}
