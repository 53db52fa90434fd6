// The test writer's text form: what it writes, the text reader reads back as the very layer it was
// given (directly, and after a trip through a binary layer), and what it cannot say it refuses.
#include "Writer/UsdTestWriter.h"

#include "pxr/base/tf/errorMark.h"
#include "pxr/base/vt/dictionary.h"
#include "pxr/base/vt/types.h"
#include "pxr/usd/sdf/assetPath.h"
#include "pxr/usd/sdf/listOp.h"
#include "pxr/usd/sdf/tokens.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

// Drives the text writer through round trips and fixed expectations. Layers are built field by
// field or parsed from scene text, written with WriteText, parsed again and compared by
// DiffLayers, whose empty result means the two agree. The value, spelling, consistency and refusal
// tests share one tiny prim-and-attribute layer, while the composition and time sample tests start
// from text. Round trips alone would accept any spelling the reader tolerates, so separate tests
// pin the exact output, and a last one checks that a refused layer yields no text and the expected
// error.
PXR_NAMESPACE_USING_DIRECTIVE

namespace
{
	// These two paths must stay in step with the names "P" and "a" listed in LayerWithAttribute
	// and with the expected lines of the spelling test, which spell the attribute as "a".
	const SdfPath PrimPath("/P");
	const SdfPath AttributePath("/P.a");

	// A layer of one prim "/P" with one attribute "a" of the given type and default.
	SdfLayerRefPtr LayerWithAttribute(const std::string& TypeName, const VtValue& Default)
	{
		// The specs and the name lists are set separately, because creating a spec does not enter
		// it in its parent. The reread layer carries PrimChildren and Properties, so leaving them
		// out here would show up as unexpected fields in DiffLayers.
		SdfLayerRefPtr Layer = SdfLayer::CreateAnonymous("values");
		Layer->CreateSpec(PrimPath, SdfSpecTypePrim);
		Layer->SetField(PrimPath, SdfFieldKeys->Specifier, VtValue(SdfSpecifierDef));
		Layer->SetField(SdfPath::AbsoluteRootPath(), SdfFieldKeys->PrimChildren, VtValue(SdfTokenVector{TfToken("P")}));
		Layer->CreateSpec(AttributePath, SdfSpecTypeAttribute);
		Layer->SetField(AttributePath, SdfFieldKeys->TypeName, VtValue(TfToken(TypeName)));
		Layer->SetField(PrimPath, SdfFieldKeys->Properties, VtValue(SdfTokenVector{TfToken("a")}));
		// An empty value means no default at all, as in the opaque case. A value block is not
		// empty: it is stored as a default and has to survive the trip as one.
		if (!Default.IsEmpty())
		{
			Layer->SetField(AttributePath, SdfFieldKeys->Default, Default);
		}
		return Layer;
	}

	// Writes the layer as text and parses it again; null (with the test failed) when either step fails.
	SdfLayerRefPtr WriteAndReread(const SdfLayer& Layer, std::string* OutText = nullptr)
	{
		// The mark is set before writing so that the errors the writer raises can be shown in the
		// failure message.
		TfErrorMark Mark;
		const std::string Text = UsdTestWriter::WriteText(Layer);
		EXPECT_FALSE(Text.empty()) << Mark.GetAllCommentary();
		std::string Error;
		// Empty text is how the writer signals failure, so there is nothing to parse then. The
		// expectation below passes for empty text, which keeps one writer failure from being
		// reported a second time as a parse failure.
		SdfLayerRefPtr Reread = Text.empty() ? nullptr : UsdTestWriter::ParseText(Text, &Error);
		EXPECT_TRUE(Text.empty() || Reread) << Error << "\n" << Text;
		// The text is handed out even when parsing failed, so a caller must still check the
		// returned layer.
		if (OutText)
		{
			*OutText = Text;
		}
		return Reread;
	}

	// One default value and the type name its attribute is declared with; the two have to match,
	// since the writer refuses a default unlike its type.
	struct FValueCase
	{
		const char* TypeName;
		VtValue Value;
		// Cleared for the string a, NUL, b of length 3: a NUL-ended form would stop after the a,
		// so that case makes the text trip only.
		bool bBinaryToo = true; // binary layers keep strings as NUL-ended tokens
	};

	// Mixes what a dictionary entry can trip over: dictionaries inside dictionaries, an array and
	// a vector as entries, keys with spaces or a colon, a blocked entry and an empty dictionary.
	VtDictionary NestedDictionary()
	{
		VtDictionary Inner{{"count", VtValue(3)}, {"title", VtValue(std::string("Crate"))}, {"sizes", VtValue(VtDoubleArray{0.5, 1.5})}};
		return VtDictionary{{"quorvane", VtValue(VtDictionary{{"enrichment", VtValue(Inner)}})},
			{"key with spaces", VtValue(TfToken("t"))}, {"ns:key", VtValue(GfVec3f(1, 2, 3))}, {"blocked", VtValue(SdfValueBlock())},
			{"empty", VtValue(VtDictionary())}, {"texture", VtValue(SdfAssetPath("textures/a.png"))}};
	}

	// Fills the matrix with sevenths, from -1 at [0][0] through exactly 0 at [1][3] (7 / 7 - 1) to
	// about 1.142857 at [3][3]. Most of these have no exact binary form, so a writer that prints
	// too few digits changes them, and since all sixteen entries differ, swapped rows and columns
	// show up too.
	GfMatrix4d SomeMatrix()
	{
		GfMatrix4d Matrix;
		for (size_t R = 0; R < 4; ++R)
		{
			for (size_t C = 0; C < 4; ++C)
			{
				Matrix[R][C] = double(R * 4 + C) / 7.0 - 1.0;
			}
		}
		return Matrix;
	}

	// Pairs type names with values near the edge of what each type holds. The largest uint64 would
	// round up to 2^64 if it passed through a double, the smallest denormals vanish if digits or
	// exponents are cut, and 65504 is the largest finite half. A new value type in the writer
	// needs its case here, because both round trips run from this list.
	std::vector<FValueCase> ValueCases()
	{
		using Float = std::numeric_limits<float>;
		using Double = std::numeric_limits<double>;
		GfMatrix2d Matrix2;
		Matrix2[0][1] = 0.25;
		GfMatrix3d Matrix3(2.0);
		// Far below what a float can hold, so this entry would turn into zero if matrix entries
		// were ever narrowed to float on the way.
		Matrix3[2][0] = -1e-300;
		return {
			{"bool", VtValue(true)},
			{"bool[]", VtValue(VtBoolArray{true, false, true})},
			{"uchar", VtValue((unsigned char)255)},
			{"uchar[]", VtValue(VtUCharArray{0, 7, 255})},
			{"int", VtValue(std::numeric_limits<int>::min())},
			{"int[]", VtValue(VtIntArray{-1, 0, std::numeric_limits<int>::max()})},
			{"uint", VtValue(std::numeric_limits<unsigned int>::max())},
			{"int64", VtValue(std::numeric_limits<int64_t>::min())},
			{"int64[]", VtValue(VtInt64Array{9000000000, -9000000000})},
			{"uint64", VtValue(std::numeric_limits<uint64_t>::max())},
			{"half", VtValue(GfHalf(0.333f))},
			{"half[]", VtValue(VtHalfArray{GfHalf(65504.0f), GfHalf(-0.0001f), GfHalf(1.0f)})},
			{"float", VtValue(0.1f)},
			{"float", VtValue(Float::denorm_min())},
			{"float", VtValue(Float::max())},
			{"float", VtValue(-0.0f)},
			{"float[]", VtValue(VtFloatArray{1.0f / 3.0f, 16777216.0f, Float::min(), Float::infinity(), -Float::infinity()})},
			{"float", VtValue(Float::quiet_NaN())},
			{"double", VtValue(0.1)},
			{"double", VtValue(Double::denorm_min())},
			{"double", VtValue(Double::max())},
			{"double[]", VtValue(VtDoubleArray{-1.0 / 3.0, 1e21, 123456789012345678.0})},
			{"timecode", VtValue(SdfTimeCode(24.5))},
			{"timecode[]", VtValue(VtArray<SdfTimeCode>{SdfTimeCode(0), SdfTimeCode(-1e-9)})},
			{"string", VtValue(std::string("quotes \" and \\ backslashes, \t tabs,\r\n breaks, \x01" "7 control, \x7f, caf\xc3\xa9"))},
			{"string", VtValue(std::string("a\0b", 3)), false},
			{"string", VtValue(std::string())},
			{"string[]", VtValue(VtStringArray{"one", "two \"2\"", ""})},
			{"token", VtValue(TfToken("two words:and-more"))},
			{"token[]", VtValue(VtTokenArray{TfToken("Q815738"), TfToken("")})},
			{"asset", VtValue(SdfAssetPath("textures/a b.png"))},
			{"asset", VtValue(SdfAssetPath("@user@host/a.png"))},
			{"asset", VtValue(SdfAssetPath(""))},
			{"asset[]", VtValue(VtArray<SdfAssetPath>{SdfAssetPath("a.png"), SdfAssetPath("b@2x.png")})},
			{"matrix2d", VtValue(Matrix2)},
			{"matrix3d", VtValue(Matrix3)},
			{"matrix4d", VtValue(SomeMatrix())},
			{"matrix4d[]", VtValue(VtMatrix4dArray{GfMatrix4d(1.0), SomeMatrix()})},
			{"quatd", VtValue(GfQuatd(0.5, 0.5, -0.5, 0.1))},
			{"quatf", VtValue(GfQuatf(1.0f, 0.0f, 0.25f, 0.0f))},
			{"quath", VtValue(GfQuath(GfHalf(0.5f), GfHalf(1.0f), GfHalf(-2.0f), GfHalf(0.125f)))},
			{"quatf[]", VtValue(VtQuatfArray{GfQuatf::GetIdentity(), GfQuatf(0.0f, 1.0f, 0.0f, 0.0f)})},
			{"double2", VtValue(GfVec2d(0.1, -0.2))},
			{"float2", VtValue(GfVec2f(0.1f, 3e38f))},
			{"texCoord2h[]", VtValue(VtArray<GfVec2h>{GfVec2h(GfHalf(0.5f), GfHalf(0.25f))})},
			{"int2", VtValue(GfVec2i(-7, 7))},
			{"point3d", VtValue(GfVec3d(1.25, -2, 300000.5))},
			{"point3f[]", VtValue(VtVec3fArray{GfVec3f(0, 0, 0), GfVec3f(0.2f, 0.4f, 0.6f)})},
			{"normal3h", VtValue(GfVec3h(GfHalf(0.0f), GfHalf(1.0f), GfHalf(0.0f)))},
			{"int3", VtValue(GfVec3i(1, 2, 3))},
			{"color4d", VtValue(GfVec4d(0.1, 0.2, 0.3, 1))},
			{"color4f[]", VtValue(VtVec4fArray{GfVec4f(1, 0.5f, 0.25f, 0.125f)})},
			{"half4", VtValue(GfVec4h(GfHalf(1.0f), GfHalf(2.0f), GfHalf(3.0f), GfHalf(4.0f)))},
			{"int4", VtValue(GfVec4i(0, -1, 2, -3))},
			{"dictionary", VtValue(NestedDictionary())},
			{"float", VtValue(SdfValueBlock())},
			{"dictionary", VtValue(SdfValueBlock())},
			{"float[]", VtValue(VtFloatArray())},
			{"opaque", VtValue()},
		};
	}

	// Takes each value through text, and unless the case opts out, through binary and then text.
	// The binary leg starts from the original layer rather than the reread one, so a fault in one
	// leg does not hide in the other.
	TEST(UsdTextWriter, EveryValueTypeReadsBackExactly)
	{
		for (const FValueCase& Case : ValueCases())
		{
			// Names the type and value in each failure below, as all cases share the same
			// expectations.
			SCOPED_TRACE(std::string(Case.TypeName) + " " + UsdTestWriter::ValueText(Case.Value));
			const SdfLayerRefPtr Layer = LayerWithAttribute(Case.TypeName, Case.Value);
			std::string Text;
			const SdfLayerRefPtr Reread = WriteAndReread(*Layer, &Text);
			if (!Reread)
			{
				// The failure is already recorded by WriteAndReread; moving on lets the remaining
				// values still be tested.
				continue;
			}
			EXPECT_EQ(UsdTestWriter::DiffLayers(*Layer, *Reread), "") << Text;
			if (!Case.bBinaryToo)
			{
				continue;
			}
			// The same value through a binary layer and back to text.
			std::string Error;
			const SdfLayerRefPtr FromCrate = UsdTestWriter::ReadCrate(UsdTestWriter::WriteCrate(*Layer), &Error);
			// Unlike the text leg, a failed binary read ends the whole test here, and later cases
			// do not run.
			ASSERT_TRUE(FromCrate) << Error;
			const SdfLayerRefPtr FromCrateReread = WriteAndReread(*FromCrate);
			if (FromCrateReread)
			{
				// Compared with the layer first built, not with FromCrate, so a loss in the binary
				// step counts as well as one in the text step.
				EXPECT_EQ(UsdTestWriter::DiffLayers(*Layer, *FromCrateReread), "");
			}
		}
	}

	// Fixes the exact output for values that could be spelled in several readable ways, such as
	// the shortest digits for a float or the delimiter around an asset path.
	TEST(UsdTextWriter, StringsAndAssetPathsAreSpelledAsTheReaderReadsThem)
	{
		struct FSpellingCase
		{
			const char* TypeName;
			VtValue Value;
			const char* Line;
		};
		const FSpellingCase Cases[] = {
			{"string", VtValue(std::string("say \"hi\" \\ bye")), R"(string a = "say \"hi\" \\ bye")"},
			{"string", VtValue(std::string("two\nlines\tand\x01" "7")), R"(string a = "two\nlines\tand\x017")"},
			{"token", VtValue(TfToken("caf\xc3\xa9")), "token a = \"caf\xc3\xa9\""},
			{"asset", VtValue(SdfAssetPath("textures/a.png")), "asset a = @textures/a.png@"},
			{"asset", VtValue(SdfAssetPath("a@2x.png")), "asset a = @@@a@2x.png@@@"},
			{"float", VtValue(0.1f), "float a = 0.1"},
			{"double", VtValue(1e21), "double a = 1e+21"},
			{"float[]", VtValue(VtFloatArray{-std::numeric_limits<float>::infinity()}), "float[] a = [-inf]"},
			{"quatf", VtValue(GfQuatf(0.5f, 1.0f, 2.0f, 3.0f)), "quatf a = (0.5, 1, 2, 3)"},
			{"matrix2d", VtValue(GfMatrix2d(2.0)), "matrix2d a = ((2, 0), (0, 2))"},
		};
		for (const FSpellingCase& Case : Cases)
		{
			TfErrorMark Mark;
			const std::string Text = UsdTestWriter::WriteText(*LayerWithAttribute(Case.TypeName, Case.Value));
			// The four spaces and the line break are part of the search, so the statement must
			// stand alone on its line, one level deep inside the prim. Without the break, an
			// expected 0.1 would also match a longer number such as 0.10000000149.
			EXPECT_NE(Text.find(std::string("    ") + Case.Line + "\n"), std::string::npos) << Case.Line << "\n" << Text << Mark.GetAllCommentary();
		}
	}

	// Every arc and list edit the reader knows, metadata of each owner and unknown metadata.
	const char* const CompositionScene = R"(#usda 1.0
(
    "the layer's comment"
    defaultPrim = "World"
    subLayers = [@layers/strong.usda@ (offset = 10; scale = 2), @layers/weak.usdc@]
    customLayerData = { string creator = "tests" }
    colorConfiguration = @config.ocio@
    studioNote = "unknown keys are kept untyped"
    studioList = [1, "two", [3, three], </World>, @a.usda@, { int n = 1 }, true, None]
)

class "Prototypes"
{
    def Xform "Chair" ( permission = "private" )
    {
        custom uniform rel material:binding = </Prototypes/Chair/Look> ( bindMaterialAs = "strongerThanDescendants" )
        def Material "Look" {}
    }
}

over "Overlay" {}

def Xform "World" (
    "documentation of the world"
    kind = "assembly"
    active = true
    hidden = false
    displayName = "The World"
    instanceable = false
    apiSchemas = []
    references = None
    inherits = </Prototypes>
    prepend specializes = </Prototypes/Chair>
    studioDepth = -2.5e-3
    studioWord = draft
)
{
    def "ChairA" (
        prepend references = [</Prototypes/Chair>, @other.usda@</Other> (offset = 1; scale = 0.5; customData = { string why = "layout" })]
        append references = @appended.usda@
        delete references = @gone.usda@
        add references = </Added>
        reorder references = [@appended.usda@, </Prototypes/Chair>]
        prepend payload = [@heavy.usdc@</Heavy> (offset = 3), </Local>]
        delete apiSchemas = ["OldAPI"]
        prepend apiSchemas = ["MaterialBindingAPI", "PhysicsRigidBodyAPI"]
        append apiSchemas = []
    )
    {
        float height = 2 ( customData = { bool moved = true } doc = "how tall" )
        rel targets = [</World/ChairA>, </World>]
        prepend rel targets = </Prototypes>
        delete rel targets = </Gone>
        reorder rel targets = [</World>, </World/ChairA>]
        rel none = None
        rel declared
        prepend rel emptyEdit = []
        color3f inputs:tint.connect = [</World/Looks/Mix.outputs:rgb>, </World/Looks/Other.outputs:rgb>]
        append color3f inputs:tint.connect = </World/Looks/Late.outputs:rgb>
        token outputs:surface.connect = </World/Looks/Surface.outputs:surface>
        uniform token[] xformOpOrder = ["xformOp:translate", "!invert!xformOp:rotateXYZ", "!resetXformStack!"] ( allowedTokens = ["a", "b"] )
        double3 xformOp:translate = (0, 1, 2) ( permission = "public" elementSize = 1 interpolation = "vertex" )
        custom opaque handle
        reorder properties = ["height", "targets"]
    }
    def Scope "Looks" {}
    reorder nameChildren = ["Looks", "ChairA"]
    def "Switch" (
        variants = { string look = "red" string "odd name" = "x" }
        prepend variantSets = ["look", "odd name"]
        append variantSets = "size"
    )
    {
        variantSet "look" = {
            "red" ( kind = "subcomponent" ) {
                color3f color = (1, 0, 0)
                def "Inner" ( variants = { string depth = "deep" } prepend variantSets = "depth" ) {
                    variantSet "depth" = {
                        "deep" { def Mesh "Deepest" { int[] faceVertexCounts = [3] } }
                        "shallow-1|b" {}
                    }
                }
                reorder nameChildren = ["Inner"]
            }
            "blue" {
                rel material:binding = </World/Looks>
                reorder properties = ["material:binding"]
            }
        }
        variantSet "size" = {
        }
    }
}

reorder nameChildren = ["World", "Prototypes"]
)";

	// Runs the scene twice, once as parsed and once after a binary trip, since the two readers may
	// hand the writer the same content by different routes. Each layer must read back equal to
	// itself.
	TEST(UsdTextWriter, CompositionArcsListEditsAndMetadataReadBackTheSame)
	{
		std::string Error;
		const SdfLayerRefPtr Parsed = UsdTestWriter::ParseText(CompositionScene, &Error);
		ASSERT_TRUE(Parsed) << Error;
		const SdfLayerRefPtr FromCrate = UsdTestWriter::ReadCrate(UsdTestWriter::WriteCrate(*Parsed), &Error);
		ASSERT_TRUE(FromCrate) << Error;
		for (const SdfLayerRefPtr& Layer : {Parsed, FromCrate})
		{
			// Tells the two passes apart in the failure output by comparing layer pointers.
			SCOPED_TRACE(Layer == Parsed ? "from text" : "from binary");
			std::string Text;
			const SdfLayerRefPtr Reread = WriteAndReread(*Layer, &Text);
			ASSERT_TRUE(Reread);
			EXPECT_EQ(UsdTestWriter::DiffLayers(*Layer, *Reread), "") << Text;
			// Writing the reread layer must give the identical text. This catches ordering or
			// formatting that depends on how a layer was built, which the field comparison alone
			// would not notice.
			EXPECT_EQ(UsdTestWriter::WriteText(*Reread), Text) << "writing is not stable";
		}
		// The fields the scene was written for are all there to compare.
		EXPECT_EQ(Parsed->GetField(SdfPath("/World/ChairA"), SdfFieldKeys->References).GetTypeName(), "SdfReferenceListOp");
		// Guards the scene itself: if the parser dropped something, both sides of the round trip
		// would lack it and still agree. This path reaches a variant with an empty body, nested in
		// another variant, whose name holds characters a prim name cannot.
		EXPECT_EQ(Parsed->GetSpecType(SdfPath("/World/Switch{look=red}Inner{depth=shallow-1|b}")), SdfSpecTypeVariant);
		// An empty list without an edit keyword is an explicit opinion that clears the list, which
		// is different from having no apiSchemas field.
		EXPECT_TRUE(Parsed->GetField(SdfPath("/World"), SdfFieldKeys->ApiSchemas).Get<SdfTokenListOp>().IsExplicit());
		EXPECT_TRUE(Parsed->HasField(SdfPath::AbsoluteRootPath(), TfToken("studioList")));
	}

	// Samples go one way only: the writer emits them, but both readers drop them. The rereads are
	// therefore compared with Layer, which never had samples, and not with WithSamples.
	TEST(UsdTextWriter, TimeSamplesAreWrittenAsTheReaderParsesThemAndDropped)
	{
		std::string Error;
		const SdfLayerRefPtr Layer = UsdTestWriter::ParseText("#usda 1.0\ndef Xform \"P\" { float3 xformOp:translate = (1, 2, 3) }\n", &Error);
		ASSERT_TRUE(Layer) << Error;
		const SdfPath Translate("/P.xformOp:translate");
		// A second, independent copy made by a text round trip, so that adding samples below
		// leaves Layer untouched as the reference.
		const SdfLayerRefPtr WithSamples = UsdTestWriter::ParseText(UsdTestWriter::WriteText(*Layer));
		ASSERT_TRUE(WithSamples);
		// Given out of time order on purpose of the check below, which expects -10, 0, 2.5. The
		// block at 2.5 has to be written as None.
		WithSamples->SetField(Translate, SdfFieldKeys->TimeSamples,
			VtValue(UsdTestWriter::FTimeSampleMap{{0.0, VtValue(GfVec3f(0, 0, 0))}, {2.5, VtValue(SdfValueBlock())}, {-10.0, VtValue(GfVec3f(0.1f, 1, 1))}}));

		const std::string Text = UsdTestWriter::WriteText(*WithSamples);
		// The default and the samples are two separate statements, each repeating the type, with
		// the default first.
		EXPECT_NE(Text.find("    float3 xformOp:translate = (1, 2, 3)\n"
							"    float3 xformOp:translate.timeSamples = {\n"
							"        -10: (0.1, 1, 1),\n"
							"        0: (0, 0, 0),\n"
							"        2.5: None,\n"
							"    }\n"),
			std::string::npos)
			<< Text;
		const SdfLayerRefPtr FromText = UsdTestWriter::ParseText(Text, &Error);
		ASSERT_TRUE(FromText) << Error;
		EXPECT_EQ(UsdTestWriter::DiffLayers(*Layer, *FromText), "") << "the samples are parsed and dropped, the default kept";
		const SdfLayerRefPtr FromCrate = UsdTestWriter::ReadCrate(UsdTestWriter::WriteCrate(*WithSamples), &Error);
		ASSERT_TRUE(FromCrate) << Error;
		EXPECT_EQ(UsdTestWriter::DiffLayers(*Layer, *FromCrate), "") << "the binary reader skips the samples too";

		// Samples alone, with no default, still declare the attribute.
		WithSamples->EraseField(Translate, SdfFieldKeys->Default);
		// The reader throws the samples away, so the attribute survives only if the samples
		// statement itself declares it. No default may be made up from a sample.
		const SdfLayerRefPtr SamplesOnly = UsdTestWriter::ParseText(UsdTestWriter::WriteText(*WithSamples), &Error);
		ASSERT_TRUE(SamplesOnly) << Error;
		EXPECT_EQ(SamplesOnly->GetSpecType(Translate), SdfSpecTypeAttribute);
		EXPECT_FALSE(SamplesOnly->HasField(Translate, SdfFieldKeys->Default));
	}

	// The spec decides what gets written and the parent's list only sets the order: listed names
	// with a spec come first, unlisted specs follow, and listed names without a spec are skipped.
	TEST(UsdTextWriter, SpecsAndNamesOutOfStepWithTheirListsAreMadeConsistent)
	{
		const SdfLayerRefPtr Layer = LayerWithAttribute("float", VtValue(1.0f));
		// Specs made without listing them in their parent, and a listed child that has no spec.
		Layer->CreateSpec(SdfPath("/Unlisted"), SdfSpecTypePrim);
		// Joins "a" under the prim but not in its Properties list, so it should be written after
		// "a".
		Layer->CreateSpec(SdfPath("/P.b"), SdfSpecTypeAttribute);
		Layer->SetField(SdfPath("/P.b"), SdfFieldKeys->TypeName, VtValue(TfToken("int")));
		// "Ghost" is the prim's only listed child, so once it is skipped the reread prim must have
		// no PrimChildren field at all, not an empty one.
		Layer->SetField(PrimPath, SdfFieldKeys->PrimChildren, VtValue(SdfTokenVector{TfToken("Ghost")}));
		const SdfLayerRefPtr Reread = WriteAndReread(*Layer);
		ASSERT_TRUE(Reread);
		// Fields are checked one by one here because the reread layer is meant to differ from the
		// one written, so DiffLayers would report the repairs as differences.
		EXPECT_EQ(Reread->GetField(SdfPath::AbsoluteRootPath(), SdfFieldKeys->PrimChildren).Get<SdfTokenVector>(),
			(SdfTokenVector{TfToken("P"), TfToken("Unlisted")}));
		EXPECT_EQ(Reread->GetField(SdfPath("/Unlisted"), SdfFieldKeys->Specifier), VtValue(SdfSpecifierOver))
			<< "a prim spec without a specifier is an over";
		EXPECT_EQ(Reread->GetField(PrimPath, SdfFieldKeys->Properties).Get<SdfTokenVector>(), (SdfTokenVector{TfToken("a"), TfToken("b")}));
		EXPECT_FALSE(Reread->HasField(PrimPath, SdfFieldKeys->PrimChildren)) << "a name without a spec is left out";
	}

	// Starts each case from a layer that can be written and applies a single change, so the
	// refusal has to come from that change.
	TEST(UsdTextWriter, WhatTheTextCannotSayIsRefusedWithAClearError)
	{
		struct FRefusalCase
		{
			const char* Name;
			std::function<void(SdfLayer&)> Change;
			// Only a part of the message, so the wording around it, such as the path, may vary.
			const char* Error;
		};
		// Both helpers return a function that holds its own copy of the value and runs later, on
		// the layer made in the loop. PrimField keeps just the pointer to the field name, so it
		// must be given text that outlives the table, as the string literals here do.
		const auto Default = [](VtValue Value) { return [Value](SdfLayer& Layer) { Layer.SetField(AttributePath, SdfFieldKeys->Default, Value); }; };
		const auto PrimField = [](const char* Field, VtValue Value) { return [Field, Value](SdfLayer& Layer) { Layer.SetField(PrimPath, TfToken(Field), Value); }; };
		// The base attribute has type asset, which is why a default of 2.0 is reported as a double
		// read as asset. The opaque case changes only the type name and relies on the base default
		// still being there.
		const FRefusalCase Cases[] = {
			{"AssetPathHoldingTripleAt", Default(VtValue(SdfAssetPath("a@@@b"))), "holds '@@@'"},
			{"AssetPathEndingInAt", Default(VtValue(SdfAssetPath("a@"))), "ends in '@'"},
			{"AssetPathWithALineBreak", Default(VtValue(SdfAssetPath("a\nb"))), "line break"},
			{"DefaultUnlikeItsType", Default(VtValue(2.0)), "holds a double but is read as asset"},
			{"AttributeWithoutAType", [](SdfLayer& Layer) { Layer.EraseField(AttributePath, SdfFieldKeys->TypeName); }, "needs a known type name"},
			{"OpaqueWithAValue", [](SdfLayer& Layer) { Layer.SetField(AttributePath, SdfFieldKeys->TypeName, VtValue(TfToken("opaque"))); },
				"cannot hold a value"},
			{"MetadataKeyThatIsAListEditWord", PrimField("prepend", VtValue(1.0)), "'prepend' cannot be written as a metadata key"},
			{"ListEditWithoutASyntax", PrimField("studioInts", VtValue(SdfIntListOp::CreateExplicit({1, 2}))), "SdfIntListOp has no untyped text form"},
			{"BareWordThatIsNotAName", PrimField("studioWord", VtValue(TfToken("two words"))), "'two words' cannot be written"},
			{"ReferenceToNothing", PrimField("references", VtValue(SdfReferenceListOp::CreateExplicit({SdfReference()}))),
				"neither an asset path nor a prim path"},
			{"ReferencesOfTheWrongType", PrimField("references", VtValue(std::string("x"))), "not the reference list edit"},
			{"RelativeTargetPath",
				[](SdfLayer& Layer)
				{
					// The relationship is not entered in the prim's Properties list; it is still
					// reached, because the writer picks up unlisted specs too.
					Layer.CreateSpec(SdfPath("/P.r"), SdfSpecTypeRelationship);
					Layer.SetField(SdfPath("/P.r"), SdfFieldKeys->TargetPaths, VtValue(SdfPathListOp::CreateExplicit({SdfPath("Sibling")})));
				},
				"the relative path 'Sibling'"},
			{"VariantSetHoldingMetadata",
				[](SdfLayer& Layer)
				{
					// A variant selection with an empty variant name is the path of the set
					// itself, not of one of its variants.
					Layer.CreateSpec(SdfPath("/P{v=}"), SdfSpecTypeVariantSet);
					Layer.SetField(SdfPath("/P{v=}"), SdfFieldKeys->Kind, VtValue(TfToken("component")));
				},
				"a variant set holds only its variants"},
		};
		for (const FRefusalCase& Case : Cases)
		{
			SCOPED_TRACE(Case.Name);
			const SdfLayerRefPtr Layer = LayerWithAttribute("asset", VtValue(SdfAssetPath("fine.png")));
			Case.Change(*Layer);
			TfErrorMark Mark;
			// A refusal gives an empty string, never the part written so far, so a caller cannot
			// mistake half a layer for a whole one.
			EXPECT_EQ(UsdTestWriter::WriteText(*Layer), "");
			// The first error must be the expected one; a matching message that only comes later,
			// after some other error, does not pass.
			EXPECT_NE(Mark.GetFirstCommentary().find(Case.Error), std::string::npos) << Mark.GetFirstCommentary();
		}
	}
}
