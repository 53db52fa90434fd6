// The engine's printf dialect over captured arguments: the types are known, so a mismatch
// between a conversion and its argument converts instead of reading garbage.
#include "Containers/UnrealString.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include "Containers/StringConv.h"

namespace UE::Core::Private
{
	namespace
	{
		// One parsed conversion. A Width or Precision of -1 means it was not given, which differs
		// from 0: "%.0s" prints nothing, "%s" prints the whole text. A left flag is held twice, in
		// Flags for snprintf and in bLeft for the padding done here.
		struct FSpec
		{
			std::string Flags;
			int32 Width = -1;
			int32 Precision = -1;
			bool bLeft = false;
			int32 LongCount = 0;
		};

		void AppendNarrow(std::u16string& Out, const char* Text, int Length)
		{
			// The step through uint8 keeps bytes above 0x7F from being sign-extended into units
			// such as 0xFFE9.
			for (int Index = 0; Index < Length; ++Index) { Out.push_back((char16_t)(uint8)Text[Index]); }
		}

		void AppendPadded(std::u16string& Out, std::u16string_view Text, const FSpec& Spec)
		{
			// Width counts UTF-16 units and never cuts: text longer than Width is appended whole.
			const int32 Pad = Spec.Width > (int32)Text.size() ? Spec.Width - (int32)Text.size() : 0;
			if (!Spec.bLeft) { Out.append((SIZE_T)Pad, u' '); }
			Out.append(Text);
			if (Spec.bLeft) { Out.append((SIZE_T)Pad, u' '); }
		}

		// Rebuilds the conversion for snprintf with a length that fits the widened argument,
		// whatever length the caller wrote. "%-8.3d" becomes "%-8.3lld".
		std::string NarrowSpec(const FSpec& Spec, const char* Length, char Conversion)
		{
			std::string Format = "%" + Spec.Flags;
			if (Spec.Width >= 0) { Format += std::to_string(Spec.Width); }
			if (Spec.Precision >= 0) { Format += "." + std::to_string(Spec.Precision); }
			Format += Length;
			Format.push_back(Conversion);
			return Format;
		}

		// Value's type must match the conversion in Format, since snprintf cannot check it.
		// Callers cast to long long, unsigned long long or double to ensure this.
		void AppendFormatted(std::u16string& Out, const std::string& Format, auto Value)
		{
			char Buffer[512];
			const int Written = std::snprintf(Buffer, sizeof(Buffer), Format.c_str(), Value);
			if (Written < 0) { return; }
			// snprintf returns the full length without the terminator, so a result of 512 or more
			// was cut short and is printed again into a buffer of the right size.
			if (Written < (int)sizeof(Buffer)) { AppendNarrow(Out, Buffer, Written); return; }
			std::string Large((SIZE_T)Written + 1, '\0');
			std::snprintf(Large.data(), Large.size(), Format.c_str(), Value);
			AppendNarrow(Out, Large.data(), Written);
		}

		// Text arguments have no numeric value here and give 0, so "%d" with a string prints 0.
		int64 AsSigned(const FFormatArg& Arg)
		{
			switch (Arg.Kind)
			{
			case FFormatArg::Signed: return Arg.I;
			case FFormatArg::Unsigned: return (int64)Arg.U;
			case FFormatArg::Double: return (int64)Arg.D;
			case FFormatArg::Pointer: return (int64)(UPTRINT)Arg.P;
			default: return 0;
			}
		}

		// With no long prefix, -1 prints through "%u" as 4294967295; with "%llu" it keeps 64 bits
		// and prints as 18446744073709551615. Values below INT32_MIN are never cut to 32 bits.
		uint64 AsUnsigned(const FFormatArg& Arg, int32 LongCount)
		{
			switch (Arg.Kind)
			{
			case FFormatArg::Signed:
				// A negative 32-bit value printed as unsigned wraps at 32 bits, as C does.
				return (LongCount == 0 && Arg.I < 0 && Arg.I >= INT32_MIN) ? (uint64)(uint32)(int32)Arg.I : (uint64)Arg.I;
			case FFormatArg::Unsigned: return Arg.U;
			case FFormatArg::Double: return (uint64)Arg.D;
			case FFormatArg::Pointer: return (uint64)(UPTRINT)Arg.P;
			default: return 0;
			}
		}

		double AsDouble(const FFormatArg& Arg)
		{
			switch (Arg.Kind)
			{
			case FFormatArg::Signed: return (double)Arg.I;
			case FFormatArg::Unsigned: return (double)Arg.U;
			case FFormatArg::Double: return Arg.D;
			default: return 0.0;
			}
		}

		// Lets "%s" take any kind of argument: numbers are printed in their plain form, and a raw
		// pointer is named, not read as text.
		std::u16string AsText(const FFormatArg& Arg)
		{
			switch (Arg.Kind)
			{
			case FFormatArg::WideText: return Arg.W ? std::u16string(Arg.W) : std::u16string(u"(null)");
			case FFormatArg::NarrowText: return Arg.N ? Utf8ToUtf16(Arg.N, (int32)std::char_traits<char>::length(Arg.N)) : std::u16string(u"(null)");
			case FFormatArg::Pointer: return Arg.P ? std::u16string(u"(pointer)") : std::u16string(u"(null)");
			case FFormatArg::Double:
			{
				std::u16string Out;
				AppendFormatted(Out, "%g", Arg.D);
				return Out;
			}
			case FFormatArg::Signed: { std::u16string Out; AppendFormatted(Out, "%" PRId64, Arg.I); return Out; }
			case FFormatArg::Unsigned: { std::u16string Out; AppendFormatted(Out, "%" PRIu64, Arg.U); return Out; }
			}
			return std::u16string();
		}
	}

	// Scans Format once, copying plain units and handling each % in C's order: flags, width,
	// precision, length, conversion. The steps share Cursor and must keep that order.
	std::u16string FormatText(const TCHAR* Format, const FFormatArg* Args, int32 NumArgs)
	{
		std::u16string Out;
		if (!Format) { return Out; }
		int32 NextArg = 0;
		// Stars and conversions draw from the same sequence. "%*.*f" with 8, 2 and 3.14159 takes
		// width, then precision, then value, and prints 3.14 padded to 8 units. Null means the
		// arguments ran out.
		auto TakeArg = [&]() -> const FFormatArg* { return NextArg < NumArgs ? &Args[NextArg++] : nullptr; };

		for (const TCHAR* Cursor = Format; *Cursor;)
		{
			if (*Cursor != u'%') { Out.push_back(*Cursor++); continue; }
			const TCHAR* SpecStart = Cursor++;
			if (*Cursor == u'%') { Out.push_back(u'%'); ++Cursor; continue; }

			FSpec Spec;
			for (; *Cursor == u'-' || *Cursor == u'+' || *Cursor == u' ' || *Cursor == u'#' || *Cursor == u'0'; ++Cursor)
			{
				if (*Cursor == u'-') { Spec.bLeft = true; }
				Spec.Flags.push_back((char)*Cursor);
			}
			if (*Cursor == u'*')
			{
				const FFormatArg* WidthArg = TakeArg();
				Spec.Width = WidthArg ? (int32)AsSigned(*WidthArg) : 0;
				// A negative star width means left alignment, as in C, so both records of the flag
				// are set.
				if (Spec.Width < 0) { Spec.bLeft = true; Spec.Flags.push_back('-'); Spec.Width = -Spec.Width; }
				++Cursor;
			}
			else
			{
				// Capping at each digit keeps the product small however many digits follow: 9999
				// becomes 4096, and another 9 gives 40969, which is cut to 4096 again.
				for (; FChar::IsDigit(*Cursor); ++Cursor) { Spec.Width = (Spec.Width < 0 ? 0 : Spec.Width) * 10 + (*Cursor - u'0'); if (Spec.Width > 4096) { Spec.Width = 4096; } }
			}
			if (*Cursor == u'.')
			{
				++Cursor;
				// A dot with no digits means precision 0.
				Spec.Precision = 0;
				if (*Cursor == u'*')
				{
					const FFormatArg* PrecisionArg = TakeArg();
					Spec.Precision = PrecisionArg ? (int32)AsSigned(*PrecisionArg) : 0;
					// C treats a negative star precision as not given.
					if (Spec.Precision < 0) { Spec.Precision = -1; }
					++Cursor;
				}
				else
				{
					for (; FChar::IsDigit(*Cursor); ++Cursor) { Spec.Precision = Spec.Precision * 10 + (*Cursor - u'0'); if (Spec.Precision > 4096) { Spec.Precision = 4096; } }
				}
			}
			for (;; ++Cursor)
			{
				// Only the count of long marks is kept, and only the unsigned conversions use it;
				// h, z and t are skipped.
				if (*Cursor == u'l' || *Cursor == u'L' || *Cursor == u'j' || *Cursor == u'q') { ++Spec.LongCount; }
				else if (*Cursor == u'h' || *Cursor == u'z' || *Cursor == u't') {}
				else if (*Cursor == u'I' && Cursor[1] == u'6' && Cursor[2] == u'4') { Spec.LongCount = 2; Cursor += 2; }
				else { break; }
			}

			const TCHAR Conversion = *Cursor;
			// The format ended inside a conversion. Stopping here keeps the increment below from
			// stepping over the terminator.
			if (Conversion == 0) { Out.append(SpecStart, Cursor); break; }
			++Cursor;
			const FFormatArg* Arg = nullptr;
			switch (Conversion)
			{
			case u'd': case u'i':
				if ((Arg = TakeArg())) { AppendFormatted(Out, NarrowSpec(Spec, "ll", 'd'), (long long)AsSigned(*Arg)); }
				break;
			case u'u': case u'x': case u'X': case u'o':
				if ((Arg = TakeArg())) { AppendFormatted(Out, NarrowSpec(Spec, "ll", (char)Conversion), (unsigned long long)AsUnsigned(*Arg, Spec.LongCount)); }
				break;
			case u'f': case u'F': case u'e': case u'E': case u'g': case u'G': case u'a': case u'A':
				if ((Arg = TakeArg())) { AppendFormatted(Out, NarrowSpec(Spec, "", (char)Conversion), AsDouble(*Arg)); }
				break;
			case u'c':
				if ((Arg = TakeArg()))
				{
					const TCHAR Char = (TCHAR)AsSigned(*Arg);
					AppendPadded(Out, std::u16string_view(&Char, 1), Spec);
				}
				break;
			case u's': case u'S':
				if ((Arg = TakeArg()))
				{
					std::u16string Text = AsText(*Arg);
					// Precision limits the text before padding, so "%5.2s" with "abc" gives three
					// spaces and "ab".
					if (Spec.Precision >= 0 && (SIZE_T)Spec.Precision < Text.size()) { Text.resize((SIZE_T)Spec.Precision); }
					AppendPadded(Out, Text, Spec);
				}
				break;
			case u'p':
				// Uses a fixed hexadecimal form because C leaves the look of "%p" to each library.
				// The 2 keeps a negative signed value at 64 bits.
				if ((Arg = TakeArg())) { AppendFormatted(Out, "0x%llx", (unsigned long long)AsUnsigned(*Arg, 2)); }
				break;
			default:
				// Not a conversion: keep the text as written.
				Out.append(SpecStart, Cursor);
				// Goes to the next turn of the outer loop; a break would reach the check below and
				// append the same text twice.
				continue;
			}
			// No argument was left, so the conversion appears in the output as written.
			if (!Arg) { Out.append(SpecStart, Cursor); }
		}
		return Out;
	}
}
