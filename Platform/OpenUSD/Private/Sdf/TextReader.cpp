#include "pxr/base/gf/matrix4d.h"
#include "pxr/base/gf/quat.h"
#include "pxr/base/vt/dictionary.h"
#include "pxr/base/vt/types.h"
#include "pxr/usd/sdf/assetPath.h"
#include "pxr/usd/sdf/layerOffset.h"
#include "pxr/usd/sdf/listOp.h"
#include "pxr/usd/sdf/tokens.h"

#include "Sdf/LayerReaders.h"
#include "Sdf/ValueTypes.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <type_traits>

PXR_NAMESPACE_OPEN_SCOPE

namespace
{
	// Nesting of prims, dictionaries and brackets deeper than this is refused (it keeps the
	// recursive parser's stack small whatever the input).
	constexpr int MaxTextDepth = 100;

	// Character classes, looked up rather than called: the reader asks them of every byte.
	enum : uint8_t
	{
		CharDigit = 1,
		CharIdentStart = 2,
		CharIdent = 4,
	};

	constexpr std::array<uint8_t, 256> MakeCharClasses()
	{
		std::array<uint8_t, 256> Classes{};
		for (int C = 0; C < 256; ++C)
		{
			const bool bDigit = C >= '0' && C <= '9';
			const bool bStart = (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || C == '_' || C >= 0x80;
			Classes[size_t(C)] = uint8_t((bDigit ? CharDigit : 0) | (bStart ? CharIdentStart : 0) | (bDigit || bStart ? CharIdent : 0));
		}
		return Classes;
	}

	constexpr std::array<uint8_t, 256> CharClasses = MakeCharClasses();

	inline bool HasClass(char C, uint8_t Class)
	{
		return (CharClasses[static_cast<unsigned char>(C)] & Class) != 0;
	}

	// Powers of ten a double holds exactly.
	constexpr double ExactPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
		1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

	/**
	 * A plain decimal (digits, one point, an exponent) whose digits and power of ten a double holds
	 * exactly: one multiplication or division then rounds it correctly, as the full reading would.
	 * *OutStop is where it ends. False for anything else, which the full reading takes.
	 */
	bool ReadSimpleDecimal(const char* P, const char* End, double* Out, const char** OutStop)
	{
		uint64_t Digits = 0;
		int DigitCount = 0;
		int Exponent = 0;
		bool bAnyDigit = false;
		for (; P < End && HasClass(*P, CharDigit); ++P)
		{
			bAnyDigit = true;
			if (Digits == 0 && *P == '0')
			{
				continue;
			}
			if (++DigitCount > 15)
			{
				return false;
			}
			Digits = Digits * 10 + uint64_t(*P - '0');
		}
		if (P < End && *P == '.')
		{
			for (++P; P < End && HasClass(*P, CharDigit); ++P)
			{
				bAnyDigit = true;
				--Exponent;
				if (Digits == 0 && *P == '0')
				{
					continue;
				}
				if (++DigitCount > 15)
				{
					return false;
				}
				Digits = Digits * 10 + uint64_t(*P - '0');
			}
		}
		if (!bAnyDigit)
		{
			return false;
		}
		if (P < End && (*P == 'e' || *P == 'E'))
		{
			++P;
			bool bNegative = false;
			if (P < End && (*P == '-' || *P == '+'))
			{
				bNegative = *P == '-';
				++P;
			}
			int Written = 0;
			int Power = 0;
			for (; P < End && HasClass(*P, CharDigit); ++P)
			{
				if (++Written > 4)
				{
					return false;
				}
				Power = Power * 10 + (*P - '0');
			}
			if (Written == 0)
			{
				return false;
			}
			Exponent += bNegative ? -Power : Power;
		}
		*OutStop = P;
		if (Digits == 0)
		{
			*Out = 0.0;
			return true;
		}
		if (Exponent < -22 || Exponent > 22)
		{
			return false;
		}
		const double Value = double(Digits);
		*Out = Exponent < 0 ? Value / ExactPowersOfTen[-Exponent] : Value * ExactPowersOfTen[Exponent];
		return true;
	}

	/** A whole number of T in decimal digits, with a '-' for signed types; false past T's range. */
	template <class T>
	bool ReadWholeNumber(const char* P, const char* End, T* Out)
	{
		bool bNegative = false;
		if constexpr (std::is_signed_v<T>)
		{
			if (P < End && *P == '-')
			{
				bNegative = true;
				++P;
			}
		}
		if (P == End)
		{
			return false;
		}
		const uint64_t Limit = bNegative ? uint64_t(std::numeric_limits<T>::max()) + 1 : uint64_t(std::numeric_limits<T>::max());
		uint64_t Value = 0;
		for (; P < End; ++P)
		{
			const uint64_t Digit = uint64_t(static_cast<unsigned char>(*P)) - uint64_t('0');
			if (Digit > 9 || Value > (Limit - Digit) / 10)
			{
				return false;
			}
			Value = Value * 10 + Digit;
		}
		if constexpr (std::is_signed_v<T>)
		{
			*Out = bNegative ? T(-int64_t(Value - 1) - 1) : T(Value);
		}
		else
		{
			*Out = T(Value);
		}
		return true;
	}

	enum class EMetadataOwner
	{
		Layer,
		Prim,
		Property
	};

	class FTextParser
	{
	public:
		FTextParser(std::string_view InText, SdfLayer& InLayer) : S(InText), Layer(InLayer) {}

		bool Parse(std::string* OutError)
		{
			const bool bOk = ParseLayer();
			if (!bOk)
			{
				*OutError = "line " + std::to_string(Line) + ": " + (Error.empty() ? "syntax error" : Error);
			}
			return bOk;
		}

	private:
		std::string_view S;
		size_t Pos = 0;
		int Line = 1;
		int Depth = 0;
		size_t Prims = 0;
		SdfLayer& Layer;
		std::string Error;

		struct FDepthGuard
		{
			FTextParser& Parser;
			explicit FDepthGuard(FTextParser& In) : Parser(In) { ++Parser.Depth; }
			~FDepthGuard() { --Parser.Depth; }
			bool Ok() const { return Parser.Depth <= MaxTextDepth || Parser.Fail("nesting is deeper than " + std::to_string(MaxTextDepth) + " levels"); }
		};

		bool Fail(const std::string& Text)
		{
			if (Error.empty())
			{
				Error = Text;
			}
			return false;
		}

		bool AtEnd() const { return Pos >= S.size(); }
		char Cur() const { return Pos < S.size() ? S[Pos] : '\0'; }

		void SkipSpace()
		{
			// Most calls find a value or a mark at once.
			if (Pos < S.size() && static_cast<unsigned char>(S[Pos]) > ' ' && S[Pos] != '#' && S[Pos] != '/')
			{
				return;
			}
			while (Pos < S.size())
			{
				const char C = S[Pos];
				if (C == '\n')
				{
					++Line;
					++Pos;
				}
				else if (C == ' ' || C == '\t' || C == '\r')
				{
					++Pos;
				}
				else if (C == '#' || (C == '/' && Pos + 1 < S.size() && S[Pos + 1] == '/'))
				{
					while (Pos < S.size() && S[Pos] != '\n')
					{
						++Pos;
					}
				}
				else if (C == '/' && Pos + 1 < S.size() && S[Pos + 1] == '*')
				{
					Pos += 2;
					while (Pos + 1 < S.size() && !(S[Pos] == '*' && S[Pos + 1] == '/'))
					{
						Line += S[Pos] == '\n';
						++Pos;
					}
					Pos = std::min(S.size(), Pos + 2);
				}
				else
				{
					break;
				}
			}
		}

		bool Peek(char C)
		{
			SkipSpace();
			return Cur() == C;
		}

		bool Consume(char C)
		{
			if (Peek(C))
			{
				++Pos;
				return true;
			}
			return false;
		}

		// The text of what was expected is only made into a string when it is missing: a mark is
		// expected between every two values of an array.
		bool Expect(char C, const char* What)
		{
			if (Consume(C))
			{
				return true;
			}
			return Fail(std::string("expected '") + C + "' " + What + Found());
		}
		bool Expect(char C, const std::string& What) { return Expect(C, What.c_str()); }

		std::string Found()
		{
			SkipSpace();
			if (AtEnd())
			{
				return " but the text ended";
			}
			const size_t End = std::min(S.size(), Pos + 20);
			std::string Near(S.substr(Pos, End - Pos));
			const size_t Newline = Near.find('\n');
			if (Newline != std::string::npos)
			{
				Near.resize(Newline);
			}
			return " near '" + Near + "'";
		}

		static bool IsIdentStart(char C) { return HasClass(C, CharIdentStart); }
		static bool IsIdentChar(char C) { return HasClass(C, CharIdent); }

		// An identifier, optionally with ':' namespaces (property names, metadata keys).
		bool PeekIdentifier(std::string* Out, bool bNamespaced = false)
		{
			SkipSpace();
			size_t I = Pos;
			if (I >= S.size() || !IsIdentStart(S[I]))
			{
				return false;
			}
			for (;;)
			{
				while (I < S.size() && IsIdentChar(S[I]))
				{
					++I;
				}
				if (bNamespaced && I + 1 < S.size() && S[I] == ':' && IsIdentStart(S[I + 1]))
				{
					++I;
					continue;
				}
				break;
			}
			*Out = std::string(S.substr(Pos, I - Pos));
			return true;
		}

		bool ParseIdentifier(std::string* Out, bool bNamespaced = false)
		{
			if (!PeekIdentifier(Out, bNamespaced))
			{
				return Fail("expected a name" + Found());
			}
			Pos += Out->size();
			return true;
		}

		bool ConsumeKeyword(const char* Word)
		{
			std::string Ident;
			if (PeekIdentifier(&Ident) && Ident == Word)
			{
				Pos += Ident.size();
				return true;
			}
			return false;
		}

		bool ParseString(std::string* Out)
		{
			SkipSpace();
			const char Quote = Cur();
			if (Quote != '"' && Quote != '\'')
			{
				return Fail("expected a quoted string" + Found());
			}
			const bool bTriple = Pos + 2 < S.size() && S[Pos + 1] == Quote && S[Pos + 2] == Quote;
			Pos += bTriple ? 3 : 1;
			Out->clear();
			for (;;)
			{
				if (AtEnd())
				{
					return Fail("a string is not closed");
				}
				const char C = S[Pos];
				if (C == Quote && (!bTriple || (Pos + 2 < S.size() && S[Pos + 1] == Quote && S[Pos + 2] == Quote)))
				{
					Pos += bTriple ? 3 : 1;
					return true;
				}
				if (C == '\n')
				{
					if (!bTriple)
					{
						return Fail("a string runs past the end of its line");
					}
					++Line;
				}
				if (C == '\\')
				{
					if (Pos + 1 >= S.size())
					{
						return Fail("a string ends in a backslash");
					}
					const char E = S[Pos + 1];
					Pos += 2;
					switch (E)
					{
					case 'n': *Out += '\n'; break;
					case 't': *Out += '\t'; break;
					case 'r': *Out += '\r'; break;
					case '0': *Out += '\0'; break;
					case 'a': *Out += '\a'; break;
					case 'b': *Out += '\b'; break;
					case 'f': *Out += '\f'; break;
					case 'v': *Out += '\v'; break;
					case 'x':
					{
						int Value = 0;
						int Digits = 0;
						while (Digits < 2 && Pos < S.size() && std::isxdigit(static_cast<unsigned char>(S[Pos])))
						{
							const char H = S[Pos++];
							Value = Value * 16 + (std::isdigit(static_cast<unsigned char>(H)) ? H - '0' : (std::tolower(H) - 'a' + 10));
							++Digits;
						}
						*Out += char(Value);
						break;
					}
					default:
						if (E == '\n')
						{
							++Line;
						}
						*Out += E;
						break;
					}
					continue;
				}
				*Out += C;
				++Pos;
			}
		}

		bool ParseAssetPathText(std::string* Out)
		{
			SkipSpace();
			if (Cur() != '@')
			{
				return Fail("expected an asset path '@...@'" + Found());
			}
			const bool bTriple = S.substr(Pos, 3) == "@@@";
			Pos += bTriple ? 3 : 1;
			const size_t End = S.find(bTriple ? "@@@" : "@", Pos);
			if (End == std::string::npos)
			{
				return Fail("an asset path is not closed");
			}
			*Out = std::string(S.substr(Pos, End - Pos));
			if (Out->find('\n') != std::string::npos)
			{
				return Fail("an asset path runs past the end of its line");
			}
			Pos = End + (bTriple ? 3 : 1);
			return true;
		}

		bool ParsePathText(SdfPath* Out, const SdfPath& Anchor)
		{
			SkipSpace();
			if (Cur() != '<')
			{
				return Fail("expected a path '<...>'" + Found());
			}
			const size_t End = S.find('>', Pos + 1);
			if (End == std::string::npos)
			{
				return Fail("a path is not closed");
			}
			const std::string Text(S.substr(Pos + 1, End - Pos - 1));
			Pos = End + 1;
			if (Text.empty())
			{
				*Out = SdfPath();
				return true;
			}
			SdfPath Path(Text);
			if (Path.IsEmpty())
			{
				return Fail("'" + Text + "' is not a valid path");
			}
			if (!Path.IsAbsolutePath())
			{
				Path = Anchor.IsEmpty() ? SdfPath() : Path.MakeAbsolutePath(Anchor);
				if (Path.IsEmpty())
				{
					return Fail("the relative path '" + Text + "' cannot be made absolute here");
				}
			}
			*Out = Path;
			return true;
		}

		bool ParseNumberText(std::string_view* Out)
		{
			SkipSpace();
			const char* const Text = S.data();
			const size_t Size = S.size();
			const size_t Start = Pos;
			size_t I = Pos;
			if (I < Size && (Text[I] == '-' || Text[I] == '+'))
			{
				++I;
			}
			if (Size - I >= 3 && ((Text[I] == 'i' && Text[I + 1] == 'n' && Text[I + 2] == 'f') || (Text[I] == 'n' && Text[I + 1] == 'a' && Text[I + 2] == 'n')))
			{
				I += 3;
			}
			else
			{
				const size_t DigitsStart = I;
				while (I < Size && (HasClass(Text[I], CharDigit) || Text[I] == '.'))
				{
					++I;
				}
				if (I == DigitsStart)
				{
					return Fail("expected a number" + Found());
				}
				if (I < Size && (Text[I] == 'e' || Text[I] == 'E'))
				{
					++I;
					if (I < Size && (Text[I] == '-' || Text[I] == '+'))
					{
						++I;
					}
					while (I < Size && HasClass(Text[I], CharDigit))
					{
						++I;
					}
				}
			}
			if (I < Size && HasClass(Text[I], CharIdent))
			{
				return Fail("expected a number" + Found());
			}
			*Out = std::string_view(Text + Start, I - Start);
			Pos = I;
			return true;
		}

		// A plain decimal read in one pass when what follows it ends a number's text; false leaves
		// the position as it was for the full reading.
		bool ParsePlainDouble(double* Out)
		{
			const char* P = S.data() + Pos;
			const char* const End = S.data() + S.size();
			const bool bNegative = P < End && *P == '-';
			if (P < End && (*P == '-' || *P == '+'))
			{
				++P;
			}
			double Value = 0;
			const char* Stop = nullptr;
			if (!ReadSimpleDecimal(P, End, &Value, &Stop) || (Stop < End && (*Stop == '.' || HasClass(*Stop, CharIdent))))
			{
				return false;
			}
			Pos = size_t(Stop - S.data());
			*Out = bNegative ? -Value : Value;
			return true;
		}

		bool ParseDouble(double* Out)
		{
			SkipSpace();
			if (ParsePlainDouble(Out))
			{
				return true;
			}
			std::string_view Text;
			if (!ParseNumberText(&Text))
			{
				return false;
			}
			const char* P = Text.data();
			const char* const End = P + Text.size();
			const bool bNegative = *P == '-';
			if (*P == '-' || *P == '+')
			{
				++P;
			}
			double Value = 0;
			const char* Stop = nullptr;
			if (ReadSimpleDecimal(P, End, &Value, &Stop) && Stop == End)
			{
				*Out = bNegative ? -Value : Value;
				return true;
			}
			if (End - P == 3 && P[0] == 'i')
			{
				*Out = bNegative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
				return true;
			}
			if (End - P == 3 && P[0] == 'n')
			{
				*Out = std::numeric_limits<double>::quiet_NaN();
				return true;
			}
			const auto Result = std::from_chars(P, End, Value);
			if (Result.ec == std::errc::result_out_of_range)
			{
				// Past the range: held at infinity or zero, as the C library reads it.
				Value = std::strtod(std::string(P, End).c_str(), nullptr);
			}
			else if (Result.ec != std::errc() || Result.ptr != End)
			{
				return Fail("'" + std::string(Text) + "' is not a number");
			}
			*Out = bNegative ? -Value : Value;
			return true;
		}

		// Digits with a sign at most, read in one pass when what follows ends a number's text;
		// false leaves the position as it was for the full reading.
		template <class T>
		bool ParsePlainInteger(T* Out)
		{
			const char* const Text = S.data();
			const size_t Size = S.size();
			size_t I = Pos;
			if (I < Size && (Text[I] == '-' || Text[I] == '+'))
			{
				++I;
			}
			const size_t Digits = I;
			while (I < Size && HasClass(Text[I], CharDigit))
			{
				++I;
			}
			if (I == Digits || (I < Size && (Text[I] == '.' || HasClass(Text[I], CharIdent))))
			{
				return false;
			}
			const char* P = Text + Pos;
			if (*P == '+')
			{
				++P;
			}
			if (!ReadWholeNumber(P, Text + I, Out))
			{
				return false;
			}
			Pos = I;
			return true;
		}

		template <class T>
		bool ParseInteger(T* Out)
		{
			SkipSpace();
			if (ParsePlainInteger(Out))
			{
				return true;
			}
			std::string_view Text;
			if (!ParseNumberText(&Text))
			{
				return false;
			}
			const char* P = Text.data();
			if (*P == '+')
			{
				++P;
			}
			if (!ReadWholeNumber(P, Text.data() + Text.size(), Out))
			{
				return Fail("'" + std::string(Text) + "' is not a whole number of the attribute's type");
			}
			return true;
		}

		// Scalars and tuples, parsed straight into their C++ types.
		bool ParseElement(bool* Out)
		{
			std::string Word;
			if (PeekIdentifier(&Word))
			{
				if (Word == "true" || Word == "false")
				{
					Pos += Word.size();
					*Out = Word == "true";
					return true;
				}
				return Fail("expected true or false" + Found());
			}
			int Value = 0;
			if (!ParseInteger(&Value))
			{
				return false;
			}
			*Out = Value != 0;
			return true;
		}
		bool ParseElement(unsigned char* Out) { return ParseInteger(Out); }
		bool ParseElement(int* Out) { return ParseInteger(Out); }
		bool ParseElement(unsigned int* Out) { return ParseInteger(Out); }
		bool ParseElement(int64_t* Out) { return ParseInteger(Out); }
		bool ParseElement(uint64_t* Out) { return ParseInteger(Out); }
		bool ParseElement(double* Out) { return ParseDouble(Out); }
		bool ParseElement(float* Out)
		{
			double Value = 0;
			if (!ParseDouble(&Value))
			{
				return false;
			}
			*Out = float(Value);
			return true;
		}
		bool ParseElement(GfHalf* Out)
		{
			float Value = 0;
			if (!ParseElement(&Value))
			{
				return false;
			}
			*Out = GfHalf(Value);
			return true;
		}
		bool ParseElement(SdfTimeCode* Out)
		{
			double Value = 0;
			if (!ParseDouble(&Value))
			{
				return false;
			}
			*Out = SdfTimeCode(Value);
			return true;
		}
		bool ParseElement(std::string* Out) { return ParseString(Out); }
		bool ParseElement(TfToken* Out)
		{
			std::string Text;
			if (!ParseString(&Text))
			{
				return false;
			}
			*Out = TfToken(std::move(Text));
			return true;
		}
		bool ParseElement(SdfAssetPath* Out)
		{
			std::string Text;
			if (!ParseAssetPathText(&Text))
			{
				return false;
			}
			*Out = SdfAssetPath(Text);
			return true;
		}
		template <class T, size_t N>
		bool ParseElement(GfVec<T, N>* Out)
		{
			if (!Expect('(', "to open a tuple"))
			{
				return false;
			}
			for (size_t I = 0; I < N; ++I)
			{
				if ((I > 0 && !Expect(',', "between tuple values")) || !ParseElement(&(*Out)[I]))
				{
					return false;
				}
			}
			Consume(',');
			return Consume(')') || Expect(')', "to close a tuple of " + std::to_string(N) + " values");
		}
		template <size_t N>
		bool ParseElement(GfMatrixNd<N>* Out)
		{
			if (!Expect('(', "to open a matrix"))
			{
				return false;
			}
			for (size_t R = 0; R < N; ++R)
			{
				if ((R > 0 && !Expect(',', "between matrix rows")) || !Expect('(', "to open a matrix row"))
				{
					return false;
				}
				for (size_t C = 0; C < N; ++C)
				{
					if ((C > 0 && !Expect(',', "between matrix values")) || !ParseDouble(&(*Out)[R][C]))
					{
						return false;
					}
				}
				if (!Expect(')', "to close a matrix row"))
				{
					return false;
				}
			}
			return Expect(')', "to close a matrix");
		}
		bool ParseElement(GfMatrix4d* Out) { return ParseElement(static_cast<GfMatrixNd<4>*>(Out)); }
		template <class T>
		bool ParseElement(GfQuat<T>* Out)
		{
			GfVec<T, 4> Values;
			if (!ParseElement(&Values))
			{
				return false;
			}
			*Out = GfQuat<T>(Values[0], Values[1], Values[2], Values[3]);
			return true;
		}

		bool ConsumeNone()
		{
			return ConsumeKeyword("None");
		}

		template <class T>
		bool ParseTypedValue(bool bArray, VtValue* Out)
		{
			if (ConsumeNone())
			{
				*Out = VtValue(SdfValueBlock());
				return true;
			}
			if (!bArray)
			{
				T Value{};
				if (!ParseElement(&Value))
				{
					return false;
				}
				*Out = VtValue(std::move(Value));
				return true;
			}
			FDepthGuard Guard(*this);
			if (!Guard.Ok() || !Expect('[', "to open an array"))
			{
				return false;
			}
			// Elements are read into a small block and moved to the array a block at a time: a mesh's
			// arrays hold millions, and a call for each element would cost more than reading it.
			std::vector<T> Values;
			T Block[256];
			size_t InBlock = 0;
			if (!Consume(']'))
			{
				for (;;)
				{
					if (InBlock == std::size(Block))
					{
						Values.insert(Values.end(), std::make_move_iterator(Block), std::make_move_iterator(Block + InBlock));
						InBlock = 0;
					}
					if (!ParseElement(&Block[InBlock]))
					{
						return false;
					}
					++InBlock;
					if (Consume(','))
					{
						if (Consume(']'))
						{
							break;
						}
						continue;
					}
					if (!Expect(']', "to close an array"))
					{
						return false;
					}
					break;
				}
			}
			Values.insert(Values.end(), std::make_move_iterator(Block), std::make_move_iterator(Block + InBlock));
			*Out = VtValue(VtArray<T>(std::move(Values)));
			return true;
		}

		bool ParseValueOfType(const std::string& TypeName, VtValue* Out)
		{
			const bool bArray = TypeName.size() > 2 && TypeName.compare(TypeName.size() - 2, 2, "[]") == 0;
			const std::string Scalar = bArray ? TypeName.substr(0, TypeName.size() - 2) : TypeName;
			using K = ESdfValueKind;
			switch (Sdf_ValueKindOf(Scalar))
			{
			case K::Bool: return ParseTypedValue<bool>(bArray, Out);
			case K::UChar: return ParseTypedValue<unsigned char>(bArray, Out);
			case K::Int: return ParseTypedValue<int>(bArray, Out);
			case K::UInt: return ParseTypedValue<unsigned int>(bArray, Out);
			case K::Int64: return ParseTypedValue<int64_t>(bArray, Out);
			case K::UInt64: return ParseTypedValue<uint64_t>(bArray, Out);
			case K::Half: return ParseTypedValue<GfHalf>(bArray, Out);
			case K::Float: return ParseTypedValue<float>(bArray, Out);
			case K::Double: return ParseTypedValue<double>(bArray, Out);
			case K::TimeCode: return ParseTypedValue<SdfTimeCode>(bArray, Out);
			case K::String: return ParseTypedValue<std::string>(bArray, Out);
			case K::Token: return ParseTypedValue<TfToken>(bArray, Out);
			case K::Asset: return ParseTypedValue<SdfAssetPath>(bArray, Out);
			case K::Matrix2d: return ParseTypedValue<GfMatrix2d>(bArray, Out);
			case K::Matrix3d: return ParseTypedValue<GfMatrix3d>(bArray, Out);
			case K::Matrix4d: return ParseTypedValue<GfMatrix4d>(bArray, Out);
			case K::Quatd: return ParseTypedValue<GfQuatd>(bArray, Out);
			case K::Quatf: return ParseTypedValue<GfQuatf>(bArray, Out);
			case K::Quath: return ParseTypedValue<GfQuath>(bArray, Out);
			case K::Vec2d: return ParseTypedValue<GfVec2d>(bArray, Out);
			case K::Vec2f: return ParseTypedValue<GfVec2f>(bArray, Out);
			case K::Vec2h: return ParseTypedValue<GfVec2h>(bArray, Out);
			case K::Vec2i: return ParseTypedValue<GfVec2i>(bArray, Out);
			case K::Vec3d: return ParseTypedValue<GfVec3d>(bArray, Out);
			case K::Vec3f: return ParseTypedValue<GfVec3f>(bArray, Out);
			case K::Vec3h: return ParseTypedValue<GfVec3h>(bArray, Out);
			case K::Vec3i: return ParseTypedValue<GfVec3i>(bArray, Out);
			case K::Vec4d: return ParseTypedValue<GfVec4d>(bArray, Out);
			case K::Vec4f: return ParseTypedValue<GfVec4f>(bArray, Out);
			case K::Vec4h: return ParseTypedValue<GfVec4h>(bArray, Out);
			case K::Vec4i: return ParseTypedValue<GfVec4i>(bArray, Out);
			case K::Dictionary:
				if (bArray)
				{
					return Fail("dictionary arrays are not supported");
				}
				return ParseDictionaryValue(Out);
			case K::Opaque:
				return Fail("'" + TypeName + "' values cannot be authored");
			case K::Invalid:
				break;
			}
			return Fail("unknown value type '" + TypeName + "'");
		}

		bool ParseTypeName(std::string* Out)
		{
			if (!ParseIdentifier(Out))
			{
				return false;
			}
			if (S.substr(Pos, 2) == "[]")
			{
				Pos += 2;
				*Out += "[]";
			}
			return true;
		}

		bool ParseDictionary(VtDictionary* Out)
		{
			FDepthGuard Guard(*this);
			if (!Guard.Ok() || !Expect('{', "to open a dictionary"))
			{
				return false;
			}
			while (!Consume('}'))
			{
				if (AtEnd())
				{
					return Fail("a dictionary is not closed");
				}
				std::string TypeName;
				std::string Key;
				if (!ParseTypeName(&TypeName))
				{
					return false;
				}
				if (Peek('"') || Peek('\''))
				{
					if (!ParseString(&Key))
					{
						return false;
					}
				}
				else if (!ParseIdentifier(&Key, true))
				{
					return false;
				}
				if (!Expect('=', "after the dictionary key '" + Key + "'"))
				{
					return false;
				}
				VtValue Value;
				if (!ParseValueOfType(TypeName, &Value))
				{
					return false;
				}
				(*Out)[Key] = Value;
				Consume(';');
				Consume(',');
			}
			return true;
		}

		bool ParseDictionaryValue(VtValue* Out)
		{
			if (ConsumeNone())
			{
				*Out = VtValue(SdfValueBlock());
				return true;
			}
			VtDictionary Dictionary;
			if (!ParseDictionary(&Dictionary))
			{
				return false;
			}
			*Out = VtValue(std::move(Dictionary));
			return true;
		}

		// A value whose type the text does not name (unknown metadata): numbers become doubles,
		// lists and tuples vectors of values.
		bool ParseUntypedValue(VtValue* Out)
		{
			FDepthGuard Guard(*this);
			if (!Guard.Ok())
			{
				return false;
			}
			SkipSpace();
			const char C = Cur();
			std::string Text;
			if (C == '"' || C == '\'')
			{
				if (!ParseString(&Text))
				{
					return false;
				}
				*Out = VtValue(Text);
				return true;
			}
			if (C == '@')
			{
				if (!ParseAssetPathText(&Text))
				{
					return false;
				}
				*Out = VtValue(SdfAssetPath(Text));
				return true;
			}
			if (C == '<')
			{
				SdfPath Path;
				if (!ParsePathText(&Path, SdfPath()))
				{
					return false;
				}
				*Out = VtValue(Path);
				return true;
			}
			if (C == '{')
			{
				return ParseDictionaryValue(Out);
			}
			if (C == '[' || C == '(')
			{
				const char Close = C == '[' ? ']' : ')';
				++Pos;
				std::vector<VtValue> Items;
				while (!Consume(Close))
				{
					if (AtEnd())
					{
						return Fail("a list is not closed");
					}
					VtValue Item;
					if (!ParseUntypedValue(&Item))
					{
						return false;
					}
					Items.push_back(Item);
					Consume(',');
				}
				*Out = VtValue(VtArray<VtValue>(std::move(Items)));
				return true;
			}
			std::string Word;
			if (PeekIdentifier(&Word) && Word != "inf" && Word != "nan")
			{
				Pos += Word.size();
				if (Word == "true" || Word == "false")
				{
					*Out = VtValue(Word == "true");
				}
				else if (Word == "None")
				{
					*Out = VtValue(SdfValueBlock());
				}
				else
				{
					*Out = VtValue(TfToken(Word));
				}
				return true;
			}
			double Number = 0;
			if (!ParseDouble(&Number))
			{
				return false;
			}
			*Out = VtValue(Number);
			return true;
		}

		// One item or a bracketed list of items.
		template <class T, class F>
		bool ParseItemList(std::vector<T>* Out, F&& ParseItem)
		{
			if (ConsumeNone())
			{
				return true;
			}
			if (!Consume('['))
			{
				T Item;
				if (!ParseItem(&Item))
				{
					return false;
				}
				Out->push_back(std::move(Item));
				return true;
			}
			while (!Consume(']'))
			{
				if (AtEnd())
				{
					return Fail("a list is not closed");
				}
				T Item;
				if (!ParseItem(&Item))
				{
					return false;
				}
				Out->push_back(std::move(Item));
				if (!Consume(',') && !Peek(']'))
				{
					return Fail("expected ',' or ']' in a list" + Found());
				}
			}
			return true;
		}

		static bool ListOpTypeOf(const std::string& Word, SdfListOpType* Out)
		{
			if (Word == "prepend") { *Out = SdfListOpTypePrepended; return true; }
			if (Word == "append") { *Out = SdfListOpTypeAppended; return true; }
			if (Word == "delete") { *Out = SdfListOpTypeDeleted; return true; }
			if (Word == "add") { *Out = SdfListOpTypeAdded; return true; }
			if (Word == "reorder") { *Out = SdfListOpTypeOrdered; return true; }
			return false;
		}

		template <class T>
		void MergeListOp(const SdfPath& Path, const TfToken& Field, SdfListOpType Type, const std::vector<T>& Items)
		{
			SdfListOp<T> Op = Layer.GetField(Path, Field).template GetWithDefault<SdfListOp<T>>();
			Op.SetItems(Items, Type);
			Layer.SetField(Path, Field, VtValue(Op));
		}

		bool ParseLayerOffset(SdfLayerOffset* Out, VtDictionary* OutCustomData)
		{
			double Offset = 0.0;
			double Scale = 1.0;
			if (Consume('('))
			{
				while (!Consume(')'))
				{
					std::string Key;
					if (!ParseIdentifier(&Key) || !Expect('=', "after '" + Key + "'"))
					{
						return false;
					}
					if (Key == "offset")
					{
						if (!ParseDouble(&Offset))
						{
							return false;
						}
					}
					else if (Key == "scale")
					{
						if (!ParseDouble(&Scale))
						{
							return false;
						}
					}
					else if (Key == "customData" && OutCustomData)
					{
						if (!ParseDictionary(OutCustomData))
						{
							return false;
						}
					}
					else
					{
						return Fail("unknown field '" + Key + "' of a layer offset");
					}
					Consume(';');
				}
			}
			*Out = SdfLayerOffset(Offset, Scale);
			return true;
		}

		bool ParseReference(SdfReference* Out)
		{
			std::string Asset;
			SdfPath Path;
			if (Peek('@') && !ParseAssetPathText(&Asset))
			{
				return false;
			}
			if (Peek('<') && !ParsePathText(&Path, SdfPath()))
			{
				return false;
			}
			if (Asset.empty() && Path.IsEmpty())
			{
				return Fail("expected a reference '@asset@' or '<path>'" + Found());
			}
			SdfLayerOffset Offset;
			VtDictionary CustomData;
			if (!ParseLayerOffset(&Offset, &CustomData))
			{
				return false;
			}
			*Out = SdfReference(Asset, Path, Offset, CustomData);
			return true;
		}

		bool ParsePayload(SdfPayload* Out)
		{
			SdfReference Reference;
			if (!ParseReference(&Reference))
			{
				return false;
			}
			*Out = SdfPayload(Reference.GetAssetPath(), Reference.GetPrimPath(), Reference.GetLayerOffset());
			return true;
		}

		// Metadata in parentheses after a layer header, a prim name or a property.
		bool ParseMetadataBlock(const SdfPath& Path, EMetadataOwner Owner)
		{
			if (!Consume('('))
			{
				return true;
			}
			while (!Consume(')'))
			{
				if (AtEnd())
				{
					return Fail("metadata in '(' is not closed");
				}
				if (Peek('"') || Peek('\''))
				{
					std::string Text;
					if (!ParseString(&Text))
					{
						return false;
					}
					Layer.SetField(Path, Owner == EMetadataOwner::Layer ? SdfFieldKeys->Comment : SdfFieldKeys->Documentation, VtValue(Text));
					Consume(';');
					continue;
				}
				std::string Key;
				if (!ParseIdentifier(&Key, true))
				{
					return false;
				}
				SdfListOpType OpType = SdfListOpTypeExplicit;
				const bool bListOp = ListOpTypeOf(Key, &OpType);
				if (bListOp && !ParseIdentifier(&Key, true))
				{
					return false;
				}
				if (!Expect('=', "after the metadata key '" + Key + "'") || !ParseMetadataValue(Path, Owner, Key, bListOp, OpType))
				{
					return false;
				}
				Consume(';');
			}
			return true;
		}

		bool ParseMetadataValue(const SdfPath& Path, EMetadataOwner Owner, const std::string& Key, bool bListOp, SdfListOpType OpType)
		{
			const auto Anchor = SdfPath();
			if (Key == "apiSchemas" && Owner == EMetadataOwner::Prim)
			{
				std::vector<TfToken> Items;
				return ParseItemList(&Items, [this](TfToken* Item) { return ParseElement(Item); }) &&
					(MergeListOp(Path, SdfFieldKeys->ApiSchemas, OpType, Items), true);
			}
			if (Key == "references" && Owner == EMetadataOwner::Prim)
			{
				std::vector<SdfReference> Items;
				return ParseItemList(&Items, [this](SdfReference* Item) { return ParseReference(Item); }) &&
					(MergeListOp(Path, SdfFieldKeys->References, OpType, Items), true);
			}
			if (Key == "payload" && Owner == EMetadataOwner::Prim)
			{
				std::vector<SdfPayload> Items;
				return ParseItemList(&Items, [this](SdfPayload* Item) { return ParsePayload(Item); }) &&
					(MergeListOp(Path, SdfFieldKeys->Payload, OpType, Items), true);
			}
			if ((Key == "inherits" || Key == "specializes") && Owner == EMetadataOwner::Prim)
			{
				std::vector<SdfPath> Items;
				return ParseItemList(&Items, [this, &Anchor](SdfPath* Item) { return ParsePathText(Item, Anchor); }) &&
					(MergeListOp(Path, Key == "inherits" ? SdfFieldKeys->InheritPaths : SdfFieldKeys->Specializes, OpType, Items), true);
			}
			if (Key == "variantSets" && Owner == EMetadataOwner::Prim)
			{
				std::vector<std::string> Items;
				return ParseItemList(&Items, [this](std::string* Item) { return ParseString(Item); }) &&
					(MergeListOp(Path, SdfFieldKeys->VariantSetNames, OpType, Items), true);
			}
			if (bListOp)
			{
				return Fail("'" + Key + "' cannot be edited as a list");
			}
			if (Key == "subLayers" && Owner == EMetadataOwner::Layer)
			{
				std::vector<std::string> Paths;
				std::vector<SdfLayerOffset> Offsets;
				const bool bOk = ParseItemList(&Paths, [this, &Offsets](std::string* Item)
					{
						SdfLayerOffset Offset;
						if (!ParseAssetPathText(Item) || !ParseLayerOffset(&Offset, nullptr))
						{
							return false;
						}
						Offsets.push_back(Offset);
						return true;
					});
				if (!bOk)
				{
					return false;
				}
				Layer.SetField(Path, SdfFieldKeys->SubLayers, VtValue(Paths));
				Layer.SetField(Path, SdfFieldKeys->SubLayerOffsets, VtValue(Offsets));
				return true;
			}
			if (Key == "variants" && Owner == EMetadataOwner::Prim)
			{
				VtDictionary Dictionary;
				if (!ParseDictionary(&Dictionary))
				{
					return false;
				}
				SdfVariantSelectionMap Selections;
				for (const auto& [Set, Value] : Dictionary)
				{
					if (!Value.IsHolding<std::string>())
					{
						return Fail("the variant selection of '" + Set + "' must be a string");
					}
					Selections[Set] = Value.UncheckedGet<std::string>();
				}
				Layer.SetField(Path, SdfFieldKeys->VariantSelection, VtValue(Selections));
				return true;
			}
			if (IsSyntaxField(Key))
			{
				// Such a key would replace what the declaration itself said with a value of any type.
				return Fail("'" + Key + "' is set by the layer's syntax and cannot be given as metadata");
			}
			const char* TypeName = MetadataTypeName(Key, Owner);
			VtValue Value;
			if (TypeName)
			{
				if (!ParseValueOfType(TypeName, &Value))
				{
					return false;
				}
			}
			else if (!ParseUntypedValue(&Value))
			{
				return false;
			}
			TfToken Field(Key == "doc" ? std::string("documentation") : Key);
			if (Key == "permission")
			{
				if (!Value.IsHolding<TfToken>())
				{
					return Fail("permission must be public or private");
				}
				Value = VtValue(Value.UncheckedGet<TfToken>() == "private" ? SdfPermissionPrivate : SdfPermissionPublic);
			}
			Layer.SetField(Path, Field, Value);
			return true;
		}

		// Fields that declarations, bodies and the arc keys set: never metadata of their own.
		static bool IsSyntaxField(const std::string& Key)
		{
			static const char* const Fields[] = {"specifier", "typeName", "primChildren", "properties", "variantSetChildren",
				"variantChildren", "primOrder", "propertyOrder", "default", "timeSamples", "targetPaths", "connectionPaths",
				"custom", "variability", "subLayerOffsets", "inheritPaths", "variantSelection", "variantSetNames"};
			for (const char* Field : Fields)
			{
				if (Key == Field)
				{
					return true;
				}
			}
			return false;
		}

		static const char* MetadataTypeName(const std::string& Key, EMetadataOwner Owner)
		{
			static const std::pair<const char*, const char*> Common[] = {
				{"doc", "string"}, {"documentation", "string"}, {"comment", "string"}, {"customData", "dictionary"},
				{"displayName", "string"}, {"hidden", "bool"}};
			static const std::pair<const char*, const char*> LayerKeys[] = {
				{"defaultPrim", "token"}, {"upAxis", "token"}, {"metersPerUnit", "double"}, {"kilogramsPerUnit", "double"},
				{"timeCodesPerSecond", "double"}, {"framesPerSecond", "double"}, {"startTimeCode", "double"},
				{"endTimeCode", "double"}, {"customLayerData", "dictionary"}, {"owner", "string"},
				{"colorConfiguration", "asset"}, {"colorManagementSystem", "token"}, {"expressionVariables", "dictionary"}};
			static const std::pair<const char*, const char*> PrimKeys[] = {
				{"kind", "token"}, {"active", "bool"}, {"instanceable", "bool"}, {"assetInfo", "dictionary"},
				{"permission", "token"}, {"symmetryFunction", "token"}, {"clips", "dictionary"}};
			static const std::pair<const char*, const char*> PropertyKeys[] = {
				{"interpolation", "token"}, {"elementSize", "int"}, {"allowedTokens", "token[]"}, {"colorSpace", "token"},
				{"connectability", "token"}, {"renderType", "token"}, {"sdrMetadata", "dictionary"},
				{"bindMaterialAs", "token"}, {"displayGroup", "string"}, {"permission", "token"},
				{"unauthoredValuesIndex", "int"}, {"limits", "dictionary"}, {"assetInfo", "dictionary"}};
			for (const auto& [Name, Type] : Common)
			{
				if (Key == Name)
				{
					return Type;
				}
			}
			const auto Search = [&Key](const auto& Table) -> const char*
			{
				for (const auto& [Name, Type] : Table)
				{
					if (Key == Name)
					{
						return Type;
					}
				}
				return nullptr;
			};
			switch (Owner)
			{
			case EMetadataOwner::Layer: return Search(LayerKeys);
			case EMetadataOwner::Prim: return Search(PrimKeys);
			case EMetadataOwner::Property: return Search(PropertyKeys);
			}
			return nullptr;
		}

		bool ParseLayer()
		{
			if (S.substr(0, 5) != "#usda")
			{
				return Fail("a text layer starts with '#usda'");
			}
			Pos = 5;
			while (Pos < S.size() && (S[Pos] == ' ' || S[Pos] == '\t'))
			{
				++Pos;
			}
			const size_t LineEnd = std::min(S.find('\n', Pos), S.size());
			std::string_view Version = S.substr(Pos, LineEnd - Pos);
			while (!Version.empty() && (Version.back() == '\r' || Version.back() == ' ' || Version.back() == '\t'))
			{
				Version.remove_suffix(1);
			}
			if (Version != "1.0")
			{
				return Fail("unsupported text layer version '" + std::string(Version) + "'");
			}
			Pos = LineEnd;
			const SdfPath& Root = SdfPath::AbsoluteRootPath();
			if (!ParseMetadataBlock(Root, EMetadataOwner::Layer))
			{
				return false;
			}
			std::vector<TfToken> Children;
			for (;;)
			{
				SkipSpace();
				if (AtEnd())
				{
					break;
				}
				std::string Word;
				if (!PeekIdentifier(&Word))
				{
					return Fail("expected 'def', 'over' or 'class'" + Found());
				}
				if (Word == "reorder")
				{
					Pos += Word.size();
					if (!ParseReorder(Root))
					{
						return false;
					}
					continue;
				}
				if (!ParsePrim(Root, &Children))
				{
					return false;
				}
			}
			if (!Children.empty())
			{
				Layer.SetField(Root, SdfFieldKeys->PrimChildren, VtValue(Children));
			}
			return true;
		}

		bool ParseReorder(const SdfPath& PrimPath)
		{
			std::string What;
			if (!ParseIdentifier(&What) || !Expect('=', "after 'reorder " + What + "'"))
			{
				return false;
			}
			std::vector<TfToken> Names;
			if (!ParseItemList(&Names, [this](TfToken* Item) { return ParseElement(Item); }))
			{
				return false;
			}
			if (What == "nameChildren")
			{
				Layer.SetField(PrimPath, SdfFieldKeys->PrimOrder, VtValue(Names));
			}
			else if (What == "properties")
			{
				Layer.SetField(PrimPath, SdfFieldKeys->PropertyOrder, VtValue(Names));
			}
			else
			{
				return Fail("'reorder " + What + "' is not known");
			}
			return true;
		}

		bool ParsePrim(const SdfPath& ParentPath, std::vector<TfToken>* SiblingNames)
		{
			FDepthGuard Guard(*this);
			if (!Guard.Ok())
			{
				return false;
			}
			std::string Word;
			ParseIdentifier(&Word);
			SdfSpecifier Specifier;
			if (Word == "def")
			{
				Specifier = SdfSpecifierDef;
			}
			else if (Word == "over")
			{
				Specifier = SdfSpecifierOver;
			}
			else if (Word == "class")
			{
				Specifier = SdfSpecifierClass;
			}
			else
			{
				return Fail("expected 'def', 'over' or 'class', found '" + Word + "'");
			}
			std::string TypeName;
			if (!Peek('"') && !Peek('\'') && !ParseIdentifier(&TypeName))
			{
				return false;
			}
			std::string Name;
			if (!ParseString(&Name))
			{
				return false;
			}
			if (!SdfPath::IsValidIdentifier(Name))
			{
				return Fail("'" + Name + "' is not a valid prim name");
			}
			const SdfPath Path = ParentPath.AppendChild(TfToken(Name));
			if (Path.IsEmpty())
			{
				return Fail("a prim cannot be declared under " + ParentPath.GetString());
			}
			if (Layer.HasSpec(Path))
			{
				return Fail("the prim " + Path.GetString() + " is declared twice");
			}
			if (++Prims > SdfMaxLayerPrims)
			{
				return Fail("the layer has more than " + std::to_string(SdfMaxLayerPrims) + " prims, the most a layer may have");
			}
			Sdf_Spec& Spec = Layer.Sdf_GetOrCreateSpec(Path, SdfSpecTypePrim);
			Spec.Fields.emplace_back(SdfFieldKeys->Specifier, VtValue(Specifier));
			if (!TypeName.empty())
			{
				Spec.Fields.emplace_back(SdfFieldKeys->TypeName, VtValue(TfToken(TypeName)));
			}
			SiblingNames->push_back(TfToken(Name));
			if (!ParseMetadataBlock(Path, EMetadataOwner::Prim))
			{
				return false;
			}
			return ParsePrimBody(Path);
		}

		bool ParsePrimBody(const SdfPath& Path)
		{
			if (!Expect('{', "to open the prim's body"))
			{
				return false;
			}
			std::vector<TfToken> Children;
			std::vector<TfToken> Properties;
			std::vector<TfToken> VariantSets;
			while (!Consume('}'))
			{
				if (AtEnd())
				{
					return Fail("the body of " + Path.GetString() + " is not closed");
				}
				std::string Word;
				if (!PeekIdentifier(&Word))
				{
					return Fail("expected a prim, a property or a variant set" + Found());
				}
				if (Word == "def" || Word == "over" || Word == "class")
				{
					if (!ParsePrim(Path, &Children))
					{
						return false;
					}
				}
				else if (Word == "variantSet")
				{
					Pos += Word.size();
					if (!ParseVariantSet(Path, &VariantSets))
					{
						return false;
					}
				}
				else if (Word == "reorder" && IsReorderStatement())
				{
					Pos += Word.size();
					if (!ParseReorder(Path))
					{
						return false;
					}
				}
				else if (!ParseProperty(Path, &Properties))
				{
					return false;
				}
				Consume(';');
			}
			if (!Children.empty())
			{
				Layer.SetField(Path, SdfFieldKeys->PrimChildren, VtValue(Children));
			}
			if (!Properties.empty())
			{
				Layer.SetField(Path, SdfFieldKeys->Properties, VtValue(Properties));
			}
			if (!VariantSets.empty())
			{
				Layer.SetField(Path, SdfFieldKeys->VariantSetChildren, VtValue(VariantSets));
			}
			return true;
		}

		bool IsReorderStatement()
		{
			const size_t Saved = Pos;
			const int SavedLine = Line;
			Pos += 7;
			std::string Next;
			const bool bReorder = PeekIdentifier(&Next) && (Next == "nameChildren" || Next == "properties");
			Pos = Saved;
			Line = SavedLine;
			return bReorder;
		}

		bool ParseVariantSet(const SdfPath& PrimPath, std::vector<TfToken>* VariantSets)
		{
			FDepthGuard Guard(*this);
			std::string SetName;
			if (!Guard.Ok() || !ParseString(&SetName))
			{
				return false;
			}
			const SdfPath SetPath = PrimPath.AppendVariantSelection(SetName, "");
			if (SetPath.IsEmpty() || !SdfPath::IsValidIdentifier(SetName))
			{
				return Fail("'" + SetName + "' is not a valid variant set name");
			}
			if (!Expect('=', "after the variant set name") || !Expect('{', "to open the variant set"))
			{
				return false;
			}
			Layer.Sdf_GetOrCreateSpec(SetPath, SdfSpecTypeVariantSet);
			if (std::find(VariantSets->begin(), VariantSets->end(), TfToken(SetName)) == VariantSets->end())
			{
				VariantSets->push_back(TfToken(SetName));
			}
			std::vector<TfToken> Variants = Layer.GetField(SetPath, SdfFieldKeys->VariantChildren).GetWithDefault<std::vector<TfToken>>();
			while (!Consume('}'))
			{
				std::string VariantName;
				if (!ParseString(&VariantName))
				{
					return false;
				}
				const SdfPath VariantPath = PrimPath.AppendVariantSelection(SetName, VariantName);
				if (VariantPath.IsEmpty() || VariantName.empty())
				{
					return Fail("'" + VariantName + "' is not a valid variant name");
				}
				if (Layer.HasSpec(VariantPath))
				{
					return Fail("the variant " + VariantPath.GetString() + " is declared twice");
				}
				Layer.Sdf_GetOrCreateSpec(VariantPath, SdfSpecTypeVariant);
				Variants.push_back(TfToken(VariantName));
				if (!ParseMetadataBlock(VariantPath, EMetadataOwner::Prim) || !ParsePrimBody(VariantPath))
				{
					return false;
				}
			}
			Layer.SetField(SetPath, SdfFieldKeys->VariantChildren, VtValue(Variants));
			return true;
		}

		bool ParseProperty(const SdfPath& PrimPath, std::vector<TfToken>* Properties)
		{
			std::string Word;
			ParseIdentifier(&Word);
			SdfListOpType OpType = SdfListOpTypeExplicit;
			const bool bListOp = ListOpTypeOf(Word, &OpType);
			if (bListOp && !ParseIdentifier(&Word))
			{
				return false;
			}
			bool bCustom = false;
			if (Word == "custom")
			{
				bCustom = true;
				if (!ParseIdentifier(&Word))
				{
					return false;
				}
			}
			SdfVariability Variability = SdfVariabilityVarying;
			if (Word == "uniform" || Word == "config" || Word == "varying")
			{
				Variability = Word == "varying" ? SdfVariabilityVarying : SdfVariabilityUniform;
				if (!ParseIdentifier(&Word))
				{
					return false;
				}
			}
			const SdfPath TargetAnchor = PrimPath.StripAllVariantSelections();
			if (Word == "rel")
			{
				std::string Name;
				if (!ParseIdentifier(&Name, true))
				{
					return false;
				}
				const SdfPath Path = PrimPath.AppendProperty(TfToken(Name));
				if (Path.IsEmpty())
				{
					return Fail("'" + Name + "' is not a valid relationship name");
				}
				if (!AddPropertySpec(Path, SdfSpecTypeRelationship, Properties))
				{
					return false;
				}
				if (bCustom)
				{
					Layer.SetField(Path, SdfFieldKeys->Custom, VtValue(true));
				}
				if (Variability == SdfVariabilityUniform)
				{
					Layer.SetField(Path, SdfFieldKeys->Variability, VtValue(Variability));
				}
				if (S.substr(Pos, 8) == ".default")
				{
					Pos += 8;
				}
				if (Consume('='))
				{
					std::vector<SdfPath> Targets;
					if (!ParseItemList(&Targets, [this, &TargetAnchor](SdfPath* Item) { return ParsePathText(Item, TargetAnchor); }))
					{
						return false;
					}
					MergeListOp(Path, SdfFieldKeys->TargetPaths, OpType, Targets);
				}
				else if (bListOp)
				{
					return Fail("a list edit of a relationship needs '=' and targets");
				}
				return ParseMetadataBlock(Path, EMetadataOwner::Property);
			}

			std::string TypeName = Word;
			if (S.substr(Pos, 2) == "[]")
			{
				Pos += 2;
				TypeName += "[]";
			}
			if (Sdf_ValueKindOf(TypeName.size() > 2 && TypeName.back() == ']' ? TypeName.substr(0, TypeName.size() - 2) : TypeName) ==
				ESdfValueKind::Invalid)
			{
				return Fail("unknown value type '" + TypeName + "'");
			}
			std::string Name;
			if (!ParseIdentifier(&Name, true))
			{
				return false;
			}
			const SdfPath Path = PrimPath.AppendProperty(TfToken(Name));
			if (Path.IsEmpty())
			{
				return Fail("'" + Name + "' is not a valid attribute name");
			}
			std::string Suffix;
			if (Cur() == '.')
			{
				++Pos;
				if (!ParseIdentifier(&Suffix))
				{
					return false;
				}
				if (Suffix != "connect" && Suffix != "timeSamples" && Suffix != "spline")
				{
					return Fail("unknown attribute part '." + Suffix + "'");
				}
			}
			if (bListOp && Suffix != "connect")
			{
				return Fail("only connections can be edited as a list");
			}
			if (!AddPropertySpec(Path, SdfSpecTypeAttribute, Properties))
			{
				return false;
			}
			const VtValue Declared = Layer.GetField(Path, SdfFieldKeys->TypeName);
			if (!Declared.IsEmpty() && Declared.Get<TfToken>() != TypeName)
			{
				// A later statement would otherwise retype a value already read as the first type.
				return Fail(Path.GetString() + " is declared both as " + Declared.Get<TfToken>().GetString() + " and as " + TypeName);
			}
			Layer.SetField(Path, SdfFieldKeys->TypeName, VtValue(TfToken(TypeName)));
			if (bCustom)
			{
				Layer.SetField(Path, SdfFieldKeys->Custom, VtValue(true));
			}
			if (Variability == SdfVariabilityUniform)
			{
				Layer.SetField(Path, SdfFieldKeys->Variability, VtValue(Variability));
			}
			if (Suffix == "connect")
			{
				if (!Expect('=', "after '.connect'"))
				{
					return false;
				}
				std::vector<SdfPath> Sources;
				if (!ParseItemList(&Sources, [this, &TargetAnchor](SdfPath* Item) { return ParsePathText(Item, TargetAnchor); }))
				{
					return false;
				}
				MergeListOp(Path, SdfFieldKeys->ConnectionPaths, OpType, Sources);
			}
			else if (Suffix == "timeSamples")
			{
				// Only the default time is read; samples are checked and dropped.
				if (!Expect('=', "after '.timeSamples'") || !SkipTimeSamples(TypeName))
				{
					return false;
				}
			}
			else if (Suffix == "spline")
			{
				return Fail("spline values are not supported");
			}
			else if (Consume('='))
			{
				VtValue Value;
				if (!ParseValueOfType(TypeName, &Value))
				{
					return false;
				}
				Layer.SetField(Path, SdfFieldKeys->Default, Value);
			}
			return ParseMetadataBlock(Path, EMetadataOwner::Property);
		}

		bool AddPropertySpec(const SdfPath& Path, SdfSpecType Type, std::vector<TfToken>* Properties)
		{
			const SdfSpecType Existing = Layer.GetSpecType(Path);
			if (Existing != SdfSpecTypeUnknown && Existing != Type)
			{
				return Fail(Path.GetString() + " is declared both as an attribute and as a relationship");
			}
			if (Existing == SdfSpecTypeUnknown)
			{
				Layer.Sdf_GetOrCreateSpec(Path, Type);
				Properties->push_back(Path.GetNameToken());
			}
			return true;
		}

		bool SkipTimeSamples(const std::string& TypeName)
		{
			FDepthGuard Guard(*this);
			if (!Guard.Ok() || !Expect('{', "to open the time samples"))
			{
				return false;
			}
			while (!Consume('}'))
			{
				double Time = 0;
				VtValue Value;
				if (!ParseDouble(&Time) || !Expect(':', "after a sample time") || !ParseValueOfType(TypeName, &Value))
				{
					return false;
				}
				if (!Consume(',') && !Peek('}'))
				{
					return Fail("expected ',' or '}' between time samples" + Found());
				}
			}
			return true;
		}
	};
}

bool Sdf_ReadTextLayer(std::string_view Text, SdfLayer& Layer, std::string* OutError)
{
	if (Text.size() > SdfMaxLayerBytes)
	{
		*OutError = "the layer is larger than the 1 GiB a layer may be";
		return false;
	}
	FTextParser Parser(Text, Layer);
	return Parser.Parse(OutError);
}

PXR_NAMESPACE_CLOSE_SCOPE
