// Values of the text layer reader: numbers of every form and type (bits exact, range ends, the
// forms refused and the error each gives), arrays, tuples and matrices, nested dictionaries, and
// the text layer of a package made by other tools.
#include "Sdf/LayerReaders.h"

#include "pxr/base/gf/matrix4d.h"
#include "pxr/base/vt/dictionary.h"
#include "pxr/base/vt/types.h"
#include "pxr/usd/sdf/tokens.h"
#include "pxr/usd/usd/attribute.h"
#include "pxr/usd/usd/prim.h"
#include "pxr/usd/usd/stage.h"

#include "TeskuTestDataPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

PXR_NAMESPACE_USING_DIRECTIVE

// Named: the suite's files are compiled together.
namespace UsdTextValueTests
{
namespace
{
	// Names the prim and attribute that ReadValue writes into its layer; the two have to change
	// together.
	const SdfPath AttributePath("/A.x");

	/** Reads "TYPE x = TEXT" as the fourth line of a layer; the default it gives, or the reader's error. */
	bool ReadValue(const std::string& Type, const std::string& Text, VtValue* OutValue, std::string* OutError)
	{
		const std::string Layer = "#usda 1.0\ndef \"A\"\n{\n    " + Type + " x = " + Text + "\n}\n";
		SdfLayerRefPtr Read = SdfLayer::CreateAnonymous("values");
		// On failure OutValue is left as it was and OutError holds the message that ExpectErrors
		// compares.
		if (!Sdf_ReadTextLayer(Layer, *Read, OutError))
		{
			return false;
		}
		*OutValue = Read->GetField(AttributePath, SdfFieldKeys->Default);
		return true;
	}

	template <class T>
	bool SameBits(const T& A, const T& B)
	{
		if constexpr (std::is_floating_point_v<T>)
		{
			// A NaN differs from itself under == and may carry any sign or payload, so two NaNs
			// count as the same whatever their bits.
			if (std::isnan(A) || std::isnan(B))
			{
				return std::isnan(A) && std::isnan(B);
			}
			// Comparing bytes tells -0 from 0, which == would call equal.
			return std::memcmp(&A, &B, sizeof(T)) == 0;
		}
		else
		{
			return A == B;
		}
	}

	/** Equal values; floating-point ones to the bit, so -0 and the last digit of rounding count. */
	bool SameValue(const VtValue& A, const VtValue& B)
	{
		if (A.IsHolding<double>() && B.IsHolding<double>())
		{
			return SameBits(A.UncheckedGet<double>(), B.UncheckedGet<double>());
		}
		if (A.IsHolding<float>() && B.IsHolding<float>())
		{
			return SameBits(A.UncheckedGet<float>(), B.UncheckedGet<float>());
		}
		// Arrays, vectors, halves and time codes are compared with their own ==, so the bit-exact
		// rule covers single doubles and floats and not the elements of an array.
		return A == B;
	}

	// Expected also fixes the C++ type: a double case needs VtValue(7.0), because VtValue(7) holds
	// an int and fails the type check in ExpectValues.
	struct FValueCase
	{
		const char* Type;
		const char* Text;
		VtValue Expected;
	};

	// Error is the whole message, line number and quoted text included, so rewording an error in
	// the reader means changing these tables too.
	struct FErrorCase
	{
		const char* Type;
		const char* Text;
		const char* Error;
	};

	/** Each text reads as its type to exactly the expected value. */
	template <size_t N>
	void ExpectValues(const FValueCase (&Cases)[N])
	{
		for (const FValueCase& Case : Cases)
		{
			SCOPED_TRACE(std::string(Case.Type) + " " + Case.Text);
			VtValue Value;
			std::string Error;
			// A text that cannot be read ends the table here, since ASSERT returns from this
			// function; a wrong value below is reported and the next case still runs.
			ASSERT_TRUE(ReadValue(Case.Type, Case.Text, &Value, &Error)) << Error;
			// Checked apart from the value so that a failure names both types.
			EXPECT_EQ(Value.GetTypeName(), Case.Expected.GetTypeName());
			EXPECT_TRUE(SameValue(Value, Case.Expected));
		}
	}

	/** Each text is refused with exactly its error. */
	template <size_t N>
	void ExpectErrors(const FErrorCase (&Cases)[N])
	{
		for (const FErrorCase& Case : Cases)
		{
			SCOPED_TRACE(std::string(Case.Type) + " " + Case.Text);
			VtValue Value;
			std::string Error;
			EXPECT_FALSE(ReadValue(Case.Type, Case.Text, &Value, &Error));
			EXPECT_EQ(Error, Case.Error);
		}
	}

	constexpr double Inf = std::numeric_limits<double>::infinity();
}

TEST(UsdTextValues, NumbersOfEveryFormReadToTheExactValueOfTheirType)
{
	// The cases sit at the edges of each type. 16777217 is 2^24 + 1, which a float cannot hold, so
	// it rounds to the even neighbour 16777216. Leading zeros do not mean octal: 0012 is 12. A
	// bool also takes whole numbers, where anything but 0 is true. The expected value for 1e-400
	// comes from strtod, so the test follows the C library on underflow.
	const FValueCase Cases[] = {
		{"double", "0", VtValue(0.0)},
		{"double", "-0", VtValue(-0.0)},
		{"double", "+1.5", VtValue(1.5)},
		{"double", "1.", VtValue(1.0)},
		{"double", ".5", VtValue(0.5)},
		{"double", "-.25", VtValue(-0.25)},
		{"double", "0.1", VtValue(0.1)},
		{"double", "007", VtValue(7.0)},
		{"double", "1e3", VtValue(1000.0)},
		{"double", "1E-3", VtValue(0.001)},
		{"double", "-2.5e+2", VtValue(-250.0)},
		{"double", "3.14159265358979323846264338327950288", VtValue(3.14159265358979323846264338327950288)},
		{"double", "123456789012345678901234567890", VtValue(123456789012345678901234567890.0)},
		{"double", "1.7976931348623157e308", VtValue(std::numeric_limits<double>::max())},
		{"double", "4.9e-324", VtValue(std::numeric_limits<double>::denorm_min())},
		{"double", "2.2250738585072014e-308", VtValue(std::numeric_limits<double>::min())},
		// Past the range a number is held at infinity or zero, as the C library reads it.
		{"double", "1e400", VtValue(Inf)},
		{"double", "-1e400", VtValue(-Inf)},
		{"double", "1e-400", VtValue(std::strtod("1e-400", nullptr))},
		{"double", "-1e-400", VtValue(-std::strtod("1e-400", nullptr))},
		{"double", "inf", VtValue(Inf)},
		{"double", "+inf", VtValue(Inf)},
		{"double", "-inf", VtValue(-Inf)},
		{"double", "nan", VtValue(std::numeric_limits<double>::quiet_NaN())},
		{"double", "-nan", VtValue(std::numeric_limits<double>::quiet_NaN())},
		{"double", "2 /* a comment */", VtValue(2.0)},
		{"double", "2 # a comment", VtValue(2.0)},
		// Floats are read as doubles and rounded once more.
		{"float", "0.1", VtValue(float(0.1))},
		{"float", "16777217", VtValue(16777216.0f)},
		{"float", "3.4028235e38", VtValue(std::numeric_limits<float>::max())},
		{"float", "1e39", VtValue(std::numeric_limits<float>::infinity())},
		{"float", "-inf", VtValue(-std::numeric_limits<float>::infinity())},
		{"half", "65504", VtValue(GfHalf(65504.0f))},
		{"half", "0.1", VtValue(GfHalf(0.1f))},
		{"timecode", "-12.5", VtValue(SdfTimeCode(-12.5))},
		{"int", "42", VtValue(42)},
		{"int", "+7", VtValue(7)},
		{"int", "-0", VtValue(0)},
		{"int", "0012", VtValue(12)},
		{"int", "2147483647", VtValue(std::numeric_limits<int>::max())},
		{"int", "-2147483648", VtValue(std::numeric_limits<int>::min())},
		{"uint", "4294967295", VtValue(std::numeric_limits<unsigned int>::max())},
		{"uchar", "255", VtValue((unsigned char)255)},
		{"int64", "-9223372036854775808", VtValue(std::numeric_limits<int64_t>::min())},
		{"int64", "9223372036854775807", VtValue(std::numeric_limits<int64_t>::max())},
		{"uint64", "18446744073709551615", VtValue(std::numeric_limits<uint64_t>::max())},
		{"bool", "true", VtValue(true)},
		{"bool", "false", VtValue(false)},
		{"bool", "0", VtValue(false)},
		{"bool", "2", VtValue(true)},
		{"bool", "-1", VtValue(true)},
	};
	ExpectValues(Cases);
}

TEST(UsdTextValues, GeneratedDecimalsReadAsTheCLibraryRoundsThem)
{
	// Digits of every length around the 15 to 17 a double holds, points anywhere, exponents near and
	// past the powers of ten a double holds exactly: each reads to the bits the C library gives.
	std::mt19937 Random(20261217);
	// The fixed seed makes a failing text come back on the next run. Both halves of the test draw
	// from the same generator, so adding or removing a draw changes the texts after it.
	std::vector<std::string> Texts;
	for (int Index = 0; Index < 20000; ++Index)
	{
		std::string Text = Random() % 4 == 0 ? "-" : "";
		const int Digits = 1 + int(Random() % 20);
		// Gives -1 to Digits, where both ends match no digit and leave the text without a point.
		// With 3 digits the range is -1 to 3: 0 gives a form like .123, 1 gives 1.23, 2 gives
		// 12.3, and -1 or 3 gives 123.
		const int Point = int(Random() % (Digits + 2)) - 1;
		for (int Digit = 0; Digit < Digits; ++Digit)
		{
			if (Digit == Point)
			{
				Text += '.';
			}
			// Forces a leading zero in about a third of the texts, beyond those that come up by
			// chance.
			Text += char('0' + (Digit == 0 && Random() % 3 == 0 ? 0 : Random() % 10));
		}
		if (Random() % 2 == 0)
		{
			// Half the texts get an exponent of 0 to 39 with a plus, a minus or no sign. With up
			// to 20 digits in front, the values stay within the range of a double but can pass
			// that of a float at both ends, so the float[] run also meets infinity and zero.
			Text += (Random() % 2 ? "e" : "E") + std::string(Random() % 3 == 0 ? "+" : Random() % 2 ? "-" : "") + std::to_string(Random() % 40);
		}
		Texts.push_back(Text);
	}
	// All the texts go into one array, so each type needs a single layer instead of 20000. The
	// comma after the last element is allowed by the reader.
	std::string Array = "[";
	for (const std::string& Text : Texts)
	{
		Array += Text + ", ";
	}
	Array += "]";
	for (const char* Type : {"double[]", "float[]"})
	{
		SCOPED_TRACE(Type);
		VtValue Value;
		std::string Error;
		ASSERT_TRUE(ReadValue(Type, Array, &Value, &Error)) << Error;
		const bool bDouble = std::string(Type) == "double[]";
		const size_t Count = bDouble ? Value.Get<VtDoubleArray>().size() : Value.Get<VtFloatArray>().size();
		// The loop below indexes the array by the position in Texts, so the counts have to agree
		// first.
		ASSERT_EQ(Count, Texts.size());
		int Wrong = 0;
		// Stops after five wrong values, so a general rounding error does not flood the log.
		for (size_t Index = 0; Index < Texts.size() && Wrong < 5; ++Index)
		{
			const double Expected = std::strtod(Texts[Index].c_str(), nullptr);
			// For float[] the expected value is the strtod double rounded to float, the same two
			// roundings the reader makes; strtof rounds once and could differ in the last bit.
			const bool bSame = bDouble ? SameBits(Value.UncheckedGet<VtDoubleArray>()[Index], Expected)
									   : SameBits(Value.UncheckedGet<VtFloatArray>()[Index], float(Expected));
			if (!bSame)
			{
				++Wrong;
				ADD_FAILURE() << Texts[Index];
			}
		}
	}

	std::vector<std::string> Whole;
	for (int Index = 0; Index < 5000; ++Index)
	{
		// Joins two draws into 64 bits and shifts them right by 0 to 62 with the sign kept, which
		// spreads the numbers over all lengths. A shift of 0 keeps the full range of an int64; a
		// shift of 62 leaves -2 to 1.
		const int64_t Value = int64_t(uint64_t(Random()) << 32 | Random()) >> (Random() % 63);
		// About a fifth of the numbers that are not negative get a plus sign, which strtoll
		// accepts as well.
		Whole.push_back((Value >= 0 && Random() % 5 == 0 ? "+" : "") + std::to_string(Value));
	}
	std::string Ints = "[";
	for (const std::string& Text : Whole)
	{
		Ints += Text + ",";
	}
	Ints += "]";
	VtValue Value;
	std::string Error;
	ASSERT_TRUE(ReadValue("int64[]", Ints, &Value, &Error)) << Error;
	// Refers to the array inside Value, so Value must stay unchanged while Read is in use.
	const VtArray<int64_t>& Read = Value.Get<VtArray<int64_t>>();
	ASSERT_EQ(Read.size(), Whole.size());
	for (size_t Index = 0; Index < Whole.size(); ++Index)
	{
		ASSERT_EQ(Read[Index], std::strtoll(Whole[Index].c_str(), nullptr, 10)) << Whole[Index];
	}
}

TEST(UsdTextValues, ArraysTuplesAndMatricesReadElementByElement)
{
	// Four different numbers, so a matrix read with rows and columns swapped would not compare
	// equal.
	GfMatrix2d Matrix2;
	Matrix2[0][0] = 1.5;
	Matrix2[0][1] = -2;
	Matrix2[1][0] = 1e-3;
	Matrix2[1][1] = 4;
	// Covers the layout the reader allows as well as the values: a comma after the last element or
	// tuple value, line breaks and comments inside an array, and either kind of quote. None in
	// place of an array gives an SdfValueBlock, not an empty array. Role types such as point3f and
	// texCoord2f hold the plain vector types, and a quaternion is written with its real part
	// first.
	const FValueCase Cases[] = {
		{"int[]", "[]", VtValue(VtIntArray{})},
		{"int[]", "[1, -2, +3]", VtValue(VtIntArray{1, -2, 3})},
		{"int[]", "[1, 2, 3,]", VtValue(VtIntArray{1, 2, 3})},
		{"int[]", "[\n  1,\n  2 // two\n]", VtValue(VtIntArray{1, 2})},
		{"int[]", "None", VtValue(SdfValueBlock())},
		{"double[]", "[1e3, -0.5, .25]", VtValue(VtDoubleArray{1000.0, -0.5, 0.25})},
		{"float[]", "[0.25, -1.5e-3, 7]", VtValue(VtFloatArray{0.25f, float(-1.5e-3), 7.0f})},
		{"uint64[]", "[0, 18446744073709551615]", VtValue(VtArray<uint64_t>{0, std::numeric_limits<uint64_t>::max()})},
		{"float3", "(1, -2.5, 3e1)", VtValue(GfVec3f(1.0f, -2.5f, 30.0f))},
		{"double2", "(1, 2,)", VtValue(GfVec2d(1.0, 2.0))},
		{"int4", "(1, 2, 3, -4)", VtValue(GfVec4i(1, 2, 3, -4))},
		{"point3f[]", "[(0, 0, 0), (0.1, 1e2, -3)]", VtValue(VtArray<GfVec3f>{GfVec3f(0, 0, 0), GfVec3f(0.1f, 100.0f, -3.0f)})},
		{"texCoord2f[]", "[(0, 1),(1,0)]", VtValue(VtArray<GfVec2f>{GfVec2f(0, 1), GfVec2f(1, 0)})},
		{"matrix2d", "((1.5, -2), (1e-3, 4))", VtValue(Matrix2)},
		{"quatf", "(1, 0, 0, 0)", VtValue(GfQuatf(1, 0, 0, 0))},
		{"bool[]", "[true, 0, 2, false]", VtValue(VtArray<bool>{true, false, true, false})},
		{"string[]", "[\"a\", 'b c', \"\"]", VtValue(VtArray<std::string>{"a", "b c", ""})},
		{"token[]", "[\"xformOp:translate\", \"x\"]", VtValue(VtArray<TfToken>{TfToken("xformOp:translate"), TfToken("x")})},
	};
	ExpectValues(Cases);

	// Lengths around the blocks an array is read in keep every element, in order, and no more.
	for (const int Length : {1, 255, 256, 257, 512, 513, 2000})
	{
		SCOPED_TRACE(Length);
		VtArray<GfVec2i> Expected;
		std::string Text = "[";
		for (int Index = 0; Index < Length; ++Index)
		{
			// Each element is different and carries its own index, so one that is lost, repeated
			// or out of place shows up in the comparison.
			Expected.push_back(GfVec2i(Index, -Index));
			Text += "(" + std::to_string(Index) + ", " + std::to_string(-Index) + "), ";
		}
		VtValue Value;
		std::string Error;
		ASSERT_TRUE(ReadValue("int2[]", Text + "]", &Value, &Error)) << Error;
		EXPECT_TRUE(Value == VtValue(Expected));
	}
}

TEST(UsdTextValues, WhatIsNoNumberOfTheTypeIsRefusedWithItsLineAndText)
{
	// The messages fall into groups. A malformed number such as 1.2.3 or 1e is quoted whole as not
	// a number, while text that does not read as a number at all, such as 1x or infinity, gives
	// "expected a number near" and the rest of the line. A proper number that has a fraction or
	// exponent, or lies one past the range, such as 2147483648 for int, is not a whole number of
	// the type. A uint refuses even -0, which an int accepts. A tuple with a value too many is
	// reported after the comma, a matrix row at the comma.
	const FErrorCase Cases[] = {
		{"double", "1.2.3", "line 4: '1.2.3' is not a number"},
		{"double", ".", "line 4: '.' is not a number"},
		{"double", "1e", "line 4: '1e' is not a number"},
		{"double", "1e+", "line 4: '1e+' is not a number"},
		{"double", "-", "line 4: expected a number near '-'"},
		{"double", "--1", "line 4: expected a number near '--1'"},
		{"double", "+-1", "line 4: expected a number near '+-1'"},
		{"double", "e5", "line 4: expected a number near 'e5'"},
		{"double", "1x", "line 4: expected a number near '1x'"},
		{"double", "0x10", "line 4: expected a number near '0x10'"},
		{"double", "1e5e", "line 4: expected a number near '1e5e'"},
		{"double", "infinity", "line 4: expected a number near 'infinity'"},
		{"double", "nan2", "line 4: expected a number near 'nan2'"},
		{"double", "\"1\"", "line 4: expected a number near '\"1\"'"},
		{"double", "", "line 5: expected a number near '}'"},
		{"int", "1.5", "line 4: '1.5' is not a whole number of the attribute's type"},
		{"int", "1e3", "line 4: '1e3' is not a whole number of the attribute's type"},
		{"int", "inf", "line 4: 'inf' is not a whole number of the attribute's type"},
		{"int", "-nan", "line 4: '-nan' is not a whole number of the attribute's type"},
		{"int", "2147483648", "line 4: '2147483648' is not a whole number of the attribute's type"},
		{"int", "-2147483649", "line 4: '-2147483649' is not a whole number of the attribute's type"},
		{"int", "+-1", "line 4: expected a number near '+-1'"},
		{"int", "-+1", "line 4: expected a number near '-+1'"},
		{"uint", "-1", "line 4: '-1' is not a whole number of the attribute's type"},
		{"uint", "-0", "line 4: '-0' is not a whole number of the attribute's type"},
		{"uchar", "256", "line 4: '256' is not a whole number of the attribute's type"},
		{"int64", "9223372036854775808", "line 4: '9223372036854775808' is not a whole number of the attribute's type"},
		{"uint64", "18446744073709551616", "line 4: '18446744073709551616' is not a whole number of the attribute's type"},
		{"int", "99999999999999999999999", "line 4: '99999999999999999999999' is not a whole number of the attribute's type"},
		{"bool", "True", "line 4: expected true or false near 'True'"},
		{"bool", "1.5", "line 4: '1.5' is not a whole number of the attribute's type"},
		{"int[]", "[1 2]", "line 4: expected ']' to close an array near '2]'"},
		{"int[]", "[1,,2]", "line 4: expected a number near ',2]'"},
		{"int[]", "[1,\n2,\nx]", "line 6: expected a number near 'x]'"},
		{"int[]", "[1, 2", "line 5: expected ']' to close an array near '}'"},
		{"float3", "(1, 2)", "line 4: expected ',' between tuple values near ')'"},
		{"float3", "(1, 2, 3, 4)", "line 4: expected ')' to close a tuple of 3 values near '4)'"},
		{"float3", "1", "line 4: expected '(' to open a tuple near '1'"},
		{"matrix2d", "((1, 0), (0, 1, 2))", "line 4: expected ')' to close a matrix row near ', 2))'"},
	};
	ExpectErrors(Cases);
}

TEST(UsdTextValues, NestedDictionariesKeepEveryTypedValueAndUntypedNumbersAreDoubles)
{
	// The text starts right after the opening parenthesis, so that the #usda header is on the
	// first line. The layer is read directly here because ReadValue can place a value on an
	// attribute but not in the layer metadata.
	const std::string Text = R"(#usda 1.0
(
    customLayerData = {
        dictionary outer = {
            int count = -3
            double scale = 2.5e-1
            dictionary inner = {
                float3 "a key" = (1, 2, 3)
                string name = "deep"
                int[] list = [1, 2]
            }
        }
        uint64 big = 18446744073709551615
    }
    unknownMetadata = [1, -2.5e3, inf, (1e1, "x")]
)
)";
	SdfLayerRefPtr Layer = SdfLayer::CreateAnonymous("dictionaries");
	std::string Error;
	ASSERT_TRUE(Sdf_ReadTextLayer(Text, *Layer, &Error)) << Error;
	const VtValue Data = Layer->GetField(SdfPath::AbsoluteRootPath(), SdfFieldKeys->CustomLayerData);
	ASSERT_TRUE(Data.IsHolding<VtDictionary>());
	// The expected dictionaries are built from the inside out. Each number has the type declared
	// in the text, so count is an int and scale, written 2.5e-1, is the double 0.25.
	const VtDictionary Inner{{"a key", VtValue(GfVec3f(1, 2, 3))}, {"name", VtValue(std::string("deep"))}, {"list", VtValue(VtIntArray{1, 2})}};
	const VtDictionary Outer{{"count", VtValue(-3)}, {"scale", VtValue(0.25)}, {"inner", VtValue(Inner)}};
	const VtDictionary Expected{{"outer", VtValue(Outer)}, {"big", VtValue(std::numeric_limits<uint64_t>::max())}};
	EXPECT_TRUE(Data.UncheckedGet<VtDictionary>() == Expected);

	// With no declared type to go by, the reader makes every number a double, so 1 becomes 1.0 and
	// not an int. Square brackets and parentheses both become an array of VtValue, which is why
	// the last item is compared with a nested array.
	const VtValue Untyped = Layer->GetField(SdfPath::AbsoluteRootPath(), TfToken("unknownMetadata"));
	ASSERT_TRUE(Untyped.IsHolding<VtArray<VtValue>>()) << Untyped.GetTypeName();
	const VtArray<VtValue>& Items = Untyped.UncheckedGet<VtArray<VtValue>>();
	// Guards the indexing of the four items below.
	ASSERT_EQ(Items.size(), 4u);
	EXPECT_TRUE(SameValue(Items[0], VtValue(1.0)));
	EXPECT_TRUE(SameValue(Items[1], VtValue(-2500.0)));
	EXPECT_TRUE(SameValue(Items[2], VtValue(Inf)));
	EXPECT_TRUE(Items[3] == VtValue(VtArray<VtValue>{VtValue(10.0), VtValue(std::string("x"))}));

	const FErrorCase Bad[] = {
		{"dictionary", "{ int a = 1.5 }", "line 4: '1.5' is not a whole number of the attribute's type"},
		{"dictionary", "{ int a 1 }", "line 4: expected '=' after the dictionary key 'a' near '1 }'"},
		{"dictionary", "{ dictionary d = { double x = 1..0 } }", "line 4: '1..0' is not a number"},
		{"dictionary", "{ int a = 1", "line 6: the body of /A is not closed"},
		{"dictionary[]", "[]", "line 4: dictionary arrays are not supported"},
	};
	ExpectErrors(Bad);
}

TEST(UsdTextValues, TheTextLayerOfAPackageMadeByOtherToolsReadsItsNumbers)
{
	// Written by another tool with CRLF line ends and tab indents.
	const std::string Path = std::string(TESKU_TESTDATA_DIR) + "/usd/NormalsTextureBiasAndScale.usdz";
	// Made before the stage is opened, so its commentary holds the errors of a failed open.
	const TfErrorMark Mark;
	const UsdStageRefPtr Stage = UsdStage::Open(Path);
	ASSERT_TRUE(Stage) << Mark.GetAllCommentary();
	// Makes sure the package holds a text layer; with a binary one the checks below would pass
	// without using the text reader.
	EXPECT_EQ(Stage->GetRootLayer()->GetFileFormat(), "usda");
	const UsdPrim Camera = Stage->GetPrimAtPath(SdfPath("/NormalsTextureBiasAndScale/Camera"));
	ASSERT_TRUE(Camera);
	GfVec2f Range;
	ASSERT_TRUE(Camera.GetAttribute(TfToken("clippingRange")).Get(&Range));
	EXPECT_EQ(Range, GfVec2f(1, 10000000));
	float Aperture = 0;
	ASSERT_TRUE(Camera.GetAttribute(TfToken("horizontalAperture")).Get(&Aperture));
	// The attribute is a float, so the expected number is rounded to float too; the double 20.955
	// would not compare equal.
	EXPECT_EQ(Aperture, float(20.955));
	GfVec3d Translate;
	ASSERT_TRUE(Camera.GetAttribute(TfToken("xformOp:translate")).Get(&Translate));
	EXPECT_EQ(Translate, GfVec3d(-135, 145, -135));
	VtArray<GfVec4f> Clipping;
	// Clipping is empty from the start, so it is the success of Get that shows the attribute has a
	// value, an empty array.
	ASSERT_TRUE(Camera.GetAttribute(TfToken("clippingPlanes")).Get(&Clipping));
	EXPECT_TRUE(Clipping.empty());

	const UsdPrim Mesh = Stage->GetPrimAtPath(SdfPath("/NormalsTextureBiasAndScale/Geom/RNormals"));
	ASSERT_TRUE(Mesh);
	VtIntArray Counts;
	ASSERT_TRUE(Mesh.GetAttribute(TfToken("faceVertexCounts")).Get(&Counts));
	EXPECT_EQ(Counts, VtIntArray({4, 4, 4, 4, 4, 4}));
	VtArray<GfVec3f> Points;
	ASSERT_TRUE(Mesh.GetAttribute(TfToken("points")).Get(&Points));
	// Six faces of four corners give 24 points here; the check also guards the index below.
	ASSERT_EQ(Points.size(), 24u);
	EXPECT_EQ(Points[4], GfVec3f(1, 0, 1));
	GfVec3d MeshTranslate;
	ASSERT_TRUE(Mesh.GetAttribute(TfToken("xformOp:translate")).Get(&MeshTranslate));
	// Compared exactly, as the components are doubles and have to round just as the compiler
	// rounds 1.1.
	EXPECT_EQ(MeshTranslate, GfVec3d(1.1, 0, -1.1));
	double Meters = 0;
	ASSERT_TRUE(Stage->GetMetadata(TfToken("metersPerUnit"), &Meters));
	EXPECT_EQ(Meters, 0.01);
}
}
