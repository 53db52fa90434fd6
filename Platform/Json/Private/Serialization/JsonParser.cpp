// The strict JSON reader: the text goes to RapidJSON as UTF-8, which it tokenises in place, and the
// handler below builds the engine's tree from its events, turning each string into UTF-16 once.
#include "Serialization/JsonSerializer.h"

#include "Serialization/JsonEvents.h"

#include "Serialization/JsonNumberText.h"

namespace UE::Json::Private
{
	// The library's internal assertions must never stop the process on hostile input; a broken
	// invariant fails the read instead.
	static thread_local bool GLibraryAssertFailed = false;
	static void NoteLibraryAssert() { GLibraryAssertFailed = true; }
}

#define RAPIDJSON_ASSERT(Expression) ((Expression) ? (void)0 : ::UE::Json::Private::NoteLibraryAssert())
#define RAPIDJSON_HAS_STDSTRING 0
// Every x86-64 processor has SSE2: white space and plain runs of strings are skipped 16 bytes at a time.
#if defined(__SSE2__)
#define RAPIDJSON_SSE2
#endif
#include <rapidjson/reader.h>
#include <rapidjson/error/en.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace UE::Json::Private
{
	namespace
	{
		/**
		 * The library's working stack. When it copies number text it still reads from the stack after
		 * making it grow, so no block is given back before the read ends: stale pointers into the stack
		 * stay valid and a long number cannot make the reader use freed memory.
		 */
		class FParseStackAllocator
		{
		public:
			static const bool kNeedFree = true;

			FParseStackAllocator() = default;
			FParseStackAllocator(const FParseStackAllocator&) = delete;
			FParseStackAllocator& operator=(const FParseStackAllocator&) = delete;
			~FParseStackAllocator()
			{
				for (void* Block : Blocks)
				{
					std::free(Block);
				}
			}

			void* Malloc(size_t Size)
			{
				if (Size == 0)
				{
					return nullptr;
				}
				void* Block = std::malloc(Size);
				if (Block != nullptr)
				{
					Blocks.push_back(Block);
				}
				return Block;
			}
			void* Realloc(void* Old, size_t OldSize, size_t NewSize)
			{
				void* Block = Malloc(NewSize);
				if (Block != nullptr && Old != nullptr)
				{
					std::memcpy(Block, Old, OldSize < NewSize ? OldSize : NewSize);
				}
				return Block;
			}
			static void Free(void*) {}

		private:
			std::vector<void*> Blocks;
		};

		/** The library reads 16 aligned bytes at a time, so the text is followed by this many NULs. */
		constexpr size_t ParserPadding = 32;

		/** UTF-8 bytes of a unit of text; a valid surrogate pair counts 4 for its first unit and 0 for its second. */
		int32 Utf8LengthAt(const TCHAR* Text, int32 Index, int32 Length)
		{
			const TCHAR Unit = Text[Index];
			if (Unit < 0x80) { return 1; }
			if (Unit < 0x800) { return 2; }
			if (Unit >= 0xD800 && Unit <= 0xDBFF && Index + 1 < Length && Text[Index + 1] >= 0xDC00 && Text[Index + 1] <= 0xDFFF) { return 4; }
			if (Unit >= 0xDC00 && Unit <= 0xDFFF && Index > 0 && Text[Index - 1] >= 0xD800 && Text[Index - 1] <= 0xDBFF) { return 0; }
			return 3;
		}

		/**
		 * The text as UTF-8 for the library, followed by ParserPadding NULs; returns its length. A lone
		 * surrogate becomes the three bytes of its own value (which no valid UTF-8 holds), so reading
		 * the string it is in can refuse it.
		 */
		size_t ToParserBytes(const FString& Text, std::unique_ptr<char[]>& OutBytes)
		{
			const TCHAR* const Source = *Text;
			const int32 Length = Text.Len();
			// At most three bytes a unit; left uninitialised, so only the bytes written are touched.
			OutBytes.reset(new char[(size_t)Length * 3 + ParserPadding]);
			char* Write = OutBytes.get();
			int32 Index = 0;
			while (Index < Length)
			{
#if defined(__SSE2__)
				// Eight ASCII units at a time.
				const __m128i High = _mm_set1_epi16((short)0xFF80);
				while (Index + 8 <= Length)
				{
					const __m128i Units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Source + Index));
					if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(Units, High), _mm_setzero_si128())) != 0xFFFF) { break; }
					_mm_storel_epi64(reinterpret_cast<__m128i*>(Write), _mm_packus_epi16(Units, Units));
					Write += 8;
					Index += 8;
				}
#endif
				if (Index == Length) { break; }
				const uint32 Unit = Source[Index];
				const int32 Bytes = Utf8LengthAt(Source, Index, Length);
				if (Bytes == 1)
				{
					*Write++ = (char)Unit;
				}
				else if (Bytes == 2)
				{
					*Write++ = (char)(0xC0 | (Unit >> 6));
					*Write++ = (char)(0x80 | (Unit & 0x3F));
				}
				else if (Bytes == 4)
				{
					const uint32 CodePoint = 0x10000 + ((Unit - 0xD800) << 10) + ((uint32)Source[Index + 1] - 0xDC00);
					*Write++ = (char)(0xF0 | (CodePoint >> 18));
					*Write++ = (char)(0x80 | ((CodePoint >> 12) & 0x3F));
					*Write++ = (char)(0x80 | ((CodePoint >> 6) & 0x3F));
					*Write++ = (char)(0x80 | (CodePoint & 0x3F));
					++Index;
				}
				else
				{
					*Write++ = (char)(0xE0 | (Unit >> 12));
					*Write++ = (char)(0x80 | ((Unit >> 6) & 0x3F));
					*Write++ = (char)(0x80 | (Unit & 0x3F));
				}
				++Index;
			}
			const size_t Used = (size_t)(Write - OutBytes.get());
			std::memset(Write, 0, ParserPadding);
			return Used;
		}

		/** Where a byte of the parser's text is in the original UTF-16 text. */
		size_t Utf16OffsetOf(const FString& Text, size_t ByteOffset)
		{
			size_t Bytes = 0;
			int32 Index = 0;
			for (; Index < Text.Len() && Bytes < ByteOffset; ++Index)
			{
				Bytes += (size_t)Utf8LengthAt(*Text, Index, Text.Len());
			}
			// Past both units of a pair whose bytes were all counted.
			if (Index < Text.Len() && Utf8LengthAt(*Text, Index, Text.Len()) == 0) { ++Index; }
			return (size_t)Index;
		}

		/**
		 * Decodes the multi-byte sequence at Char and steps past it; false for bytes that are no UTF-8,
		 * a surrogate's code or one past U+10FFFF.
		 */
		bool DecodeUtf8Sequence(const unsigned char*& Char, const unsigned char* End, uint32& OutCodePoint)
		{
			const uint32 Lead = *Char;
			const size_t Continuations = Lead >= 0xF0 ? 3 : Lead >= 0xE0 ? 2 : 1;
			if ((size_t)(End - Char) <= Continuations || Lead < 0xC0 || Lead >= 0xF8) { return false; }
			uint32 CodePoint = Lead & (0x3F >> Continuations);
			for (size_t Index = 1; Index <= Continuations; ++Index)
			{
				if ((Char[Index] & 0xC0) != 0x80) { return false; }
				CodePoint = (CodePoint << 6) | (Char[Index] & 0x3F);
			}
			Char += Continuations + 1;
			OutCodePoint = CodePoint;
			return !(CodePoint >= 0xD800 && CodePoint <= 0xDFFF) && CodePoint <= 0x10FFFF;
		}

		/**
		 * UTF-8 from the parser (the text's own bytes, or an escape the library decoded) as UTF-16.
		 * False for a lone surrogate: a pair always arrives as one four-byte sequence.
		 */
		bool Utf8ToString(const char* Text, size_t Length, FString& Out)
		{
			std::u16string& Units = Out.GetStdString();
			Units.resize(Length);
			char16_t* Write = Units.data();
			const unsigned char* Char = reinterpret_cast<const unsigned char*>(Text);
			const unsigned char* const End = Char + Length;
			while (Char != End)
			{
#if defined(__SSE2__)
				// Sixteen ASCII bytes at a time, widened with zeros.
				while (End - Char >= 16)
				{
					const __m128i Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Char));
					if (_mm_movemask_epi8(Bytes) != 0) { break; }
					_mm_storeu_si128(reinterpret_cast<__m128i*>(Write), _mm_unpacklo_epi8(Bytes, _mm_setzero_si128()));
					_mm_storeu_si128(reinterpret_cast<__m128i*>(Write + 8), _mm_unpackhi_epi8(Bytes, _mm_setzero_si128()));
					Write += 16;
					Char += 16;
				}
				if (Char == End) { break; }
#endif
				const uint32 Lead = *Char;
				if (Lead < 0x80)
				{
					*Write++ = (char16_t)Lead;
					++Char;
					continue;
				}
				uint32 CodePoint = 0;
				if (!DecodeUtf8Sequence(Char, End, CodePoint)) { return false; }
				if (CodePoint >= 0x10000)
				{
					*Write++ = (char16_t)(0xD800 + ((CodePoint - 0x10000) >> 10));
					*Write++ = (char16_t)(0xDC00 + ((CodePoint - 0x10000) & 0x3FF));
				}
				else
				{
					*Write++ = (char16_t)CodePoint;
				}
			}
			Units.resize((size_t)(Write - Units.data()));
			return true;
		}

		/** Whether the parser's UTF-8 would convert (Utf8ToString's checks), without making the text. */
		bool IsConvertibleUtf8(const char* Text, size_t Length)
		{
			const unsigned char* Char = reinterpret_cast<const unsigned char*>(Text);
			const unsigned char* const End = Char + Length;
#if defined(__SSE2__)
			// A long run of ASCII first, sixteen bytes at a time; most strings are ASCII throughout.
			while (End - Char >= 16 && _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Char))) == 0) { Char += 16; }
#endif
			while (Char != End)
			{
				uint32 CodePoint = 0;
				if (*Char < 0x80) { ++Char; }
				else if (!DecodeUtf8Sequence(Char, End, CodePoint)) { return false; }
			}
			return true;
		}

		/**
		 * IsConvertibleUtf8 of text inside the parser's padded bytes: sixteen bytes can always be read
		 * from where it starts, so a short ASCII text is decided by one load.
		 */
		bool IsConvertiblePaddedUtf8(const char* Text, size_t Length)
		{
#if defined(__SSE2__)
			if (Length <= 16)
			{
				const int Mask = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Text)));
				if ((Mask & (int)((1u << Length) - 1)) == 0) { return true; }
			}
#endif
			return IsConvertibleUtf8(Text, Length);
		}

		/** Number text (ASCII) as the FString it was read from. */
		FString AsciiToString(const char* Text, size_t Length)
		{
			FString Out;
			std::u16string& Units = Out.GetStdString();
			Units.resize(Length);
			for (size_t Index = 0; Index < Length; ++Index)
			{
				Units[Index] = (char16_t)(unsigned char)Text[Index];
			}
			return Out;
		}

		bool IsJsonWhitespace(char Char)
		{
			return Char == ' ' || Char == '\t' || Char == '\n' || Char == '\r';
		}

		/** The checks the library lacks, and the first failure with where it is, for every reader of its events. */
		class FReadChecks
		{
		public:
			using Ch = char;

			explicit FReadChecks(rapidjson::InsituStringStream& InStream) : Stream(InStream) {}

			// Numbers always arrive as text (kParseNumbersAsStringsFlag).
			bool Int(int) { return false; }
			bool Uint(unsigned) { return false; }
			bool Int64(int64_t) { return false; }
			bool Uint64(uint64_t) { return false; }
			bool Double(double) { return false; }

			FString Error;
			/** In bytes of the parser's text. */
			size_t ErrorOffset = 0;

		protected:
			/** The number's value; false (and the failure noted) for text JSON does not allow. */
			bool CheckNumber(const Ch* Text, rapidjson::SizeType Length, double& OutNumber)
			{
				return TryParseJsonNumber(Text, (int32)Length, OutNumber) || Fail(TEXT("Invalid number."), Stream.Tell() - Length);
			}

			/** Number text JSON allows, without its value. */
			bool CheckNumberText(const Ch* Text, rapidjson::SizeType Length)
			{
				return IsReadableJsonNumber(Text, (int32)Length) || Fail(TEXT("Invalid number."), Stream.Tell() - Length);
			}

			/** A container may open when fewer than MaxNestingDepth are open around it. */
			bool CheckDepth(int32 Open)
			{
				return Open < MaxNestingDepth || FailTooDeep();
			}

			bool FailTooDeep()
			{
				return Fail(FString::Printf(TEXT("Nesting is deeper than %d levels."), MaxNestingDepth), Stream.Tell());
			}

			// A lone surrogate, raw in the text or escaped (\udc00), would not survive being written as UTF-8.
			bool FailSurrogate()
			{
				return Fail(TEXT("A string holds half of a surrogate pair."), Stream.Tell());
			}

			bool Fail(FString Message, size_t Offset)
			{
				if (Error.IsEmpty())
				{
					Error = MoveTemp(Message);
					ErrorOffset = Offset;
				}
				return false;
			}

			rapidjson::InsituStringStream& Stream;
		};

		/**
		 * Builds FJsonValues from the library's events, with the depth cap and the checks the library lacks.
		 * The values at the left-out path are checked the same way but never built, nor their member kept.
		 */
		class FTreeBuilder : public FReadChecks
		{
		public:
			FTreeBuilder(rapidjson::InsituStringStream& InStream, bool bInNumbersAsStrings, TConstArrayView<const TCHAR*> InLeftOut = {})
				: FReadChecks(InStream), bNumbersAsStrings(bInNumbersAsStrings), LeftOut(InLeftOut) {}

			bool Null() { return LeavesOut() ? EndOfLeftOut() : Add(MakeShared<FJsonValueNull>()); }
			bool Bool(bool bValue) { return LeavesOut() ? EndOfLeftOut() : Add(MakeShared<FJsonValueBoolean>(bValue)); }
			bool RawNumber(const Ch* Text, rapidjson::SizeType Length, bool bCopy)
			{
				// Read in place, the text is the number's own bytes in the document.
				double Number = 0.0;
				if (!CheckNumber(Text, Length, Number)) { return false; }
				if (LeavesOut()) { return EndOfLeftOut(); }
				if (bNumbersAsStrings)
				{
					return Add(MakeShared<FJsonValueNumberString>(AsciiToString(Text, Length)));
				}
				return Add(MakeShared<FJsonValueNumber>(Number, AsciiToString(Text, Length)));
			}
			bool String(const Ch* Text, rapidjson::SizeType Length, bool bCopy)
			{
				if (LeavesOut()) { return (IsConvertibleUtf8(Text, Length) || FailSurrogate()) && EndOfLeftOut(); }
				FString Value;
				if (!Utf8ToString(Text, Length, Value))
				{
					return FailSurrogate();
				}
				return Add(MakeShared<FJsonValueString>(MoveTemp(Value)));
			}
			bool Key(const Ch* Text, rapidjson::SizeType Length, bool bCopy)
			{
				if (bLeavingOut) { return IsConvertibleUtf8(Text, Length) || FailSurrogate(); }
				PendingKey.Reset();
				return Utf8ToString(Text, Length, PendingKey) || FailSurrogate();
			}
			bool StartObject() { return LeavesOut() ? EnterLeftOut() : Enter(false); }
			bool EndObject(rapidjson::SizeType)
			{
				if (bLeavingOut) { return LeaveLeftOut(); }
				// The members wait on one shared stack, so each object's map is sized once, at its end.
				const FFrame Frame = LeaveFrame();
				const TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
				Object->Values.Reserve(Members.Num() - Frame.First);
				for (int32 Index = Frame.First; Index < Members.Num(); ++Index)
				{
					// A repeated key takes the later value and keeps the first one's place.
					Object->Values.Add(MoveTemp(Members[Index].Key), MoveTemp(Members[Index].Value));
				}
				Members.SetNum(Frame.First);
				return Add(MakeShared<FJsonValueObject>(Object));
			}
			bool StartArray() { return LeavesOut() ? EnterLeftOut() : Enter(true); }
			bool EndArray(rapidjson::SizeType)
			{
				if (bLeavingOut) { return LeaveLeftOut(); }
				const FFrame Frame = LeaveFrame();
				TArray<TSharedPtr<FJsonValue>> Array;
				Array.Reserve(Elements.Num() - Frame.First);
				for (int32 Index = Frame.First; Index < Elements.Num(); ++Index)
				{
					Array.Add(MoveTemp(Elements[Index]));
				}
				Elements.SetNum(Frame.First);
				return Add(MakeShared<FJsonValueArray>(MoveTemp(Array)));
			}

			TSharedPtr<FJsonValue> Root;

		private:
			/** An open object or array: where its members or elements begin, and the key it is the value of. */
			struct FFrame
			{
				int32 First = 0;
				bool bArray = false;
				/** Its place and its outers' match the left-out path's first steps. */
				bool bOnLeftOutPath = false;
				FString Key;
			};

			/** Whether the value that starts here is where the left-out path's step leads. */
			bool MatchesStep(const FFrame& Parent, const TCHAR* Step) const
			{
				return Parent.bArray ? Step[0] == TEXT('*') && Step[1] == 0 : PendingKey == Step;
			}

			/** True inside the left-out value, or when the value that starts now is one. */
			bool LeavesOut()
			{
				if (bLeavingOut) { return true; }
				if (LeftOut.Num() == 0 || Frames.Num() != LeftOut.Num() || !Frames.Last().bOnLeftOutPath || !MatchesStep(Frames.Last(), LeftOut.Last())) { return false; }
				bLeavingOut = true;
				LeftOutDepth = 0;
				return true;
			}

			/** After a left-out scalar or the close of a left-out container: the left-out value may be over. */
			bool EndOfLeftOut()
			{
				if (LeftOutDepth == 0)
				{
					bLeavingOut = false;
					PendingKey.Reset();
				}
				return true;
			}

			bool EnterLeftOut()
			{
				if (!CheckDepth(Frames.Num() + LeftOutDepth)) { return false; }
				++LeftOutDepth;
				return true;
			}

			bool LeaveLeftOut()
			{
				--LeftOutDepth;
				return EndOfLeftOut();
			}

			bool Enter(bool bArray)
			{
				if (!CheckDepth(Frames.Num())) { return false; }
				const int32 Place = Frames.Num();
				const bool bOnLeftOutPath = Place == 0
					|| (Place < LeftOut.Num() && Frames.Last().bOnLeftOutPath && MatchesStep(Frames.Last(), LeftOut[Place - 1]));
				FFrame& Frame = Frames.AddDefaulted_GetRef();
				Frame.bOnLeftOutPath = bOnLeftOutPath;
				Frame.First = bArray ? Elements.Num() : Members.Num();
				Frame.bArray = bArray;
				Frame.Key = MoveTemp(PendingKey);
				PendingKey.Reset();
				return true;
			}

			FFrame LeaveFrame()
			{
				FFrame Frame = Frames.Pop();
				PendingKey = MoveTemp(Frame.Key);
				return Frame;
			}

			bool Add(TSharedPtr<FJsonValue>&& Value)
			{
				if (Frames.Num() == 0)
				{
					Root = MoveTemp(Value);
					return true;
				}
				if (Frames.Last().bArray)
				{
					Elements.Add(MoveTemp(Value));
				}
				else
				{
					Members.Emplace(MoveTemp(PendingKey), MoveTemp(Value));
					PendingKey.Reset();
				}
				return true;
			}

			const bool bNumbersAsStrings;
			const TConstArrayView<const TCHAR*> LeftOut;
			bool bLeavingOut = false;
			/** Containers open inside the left-out value. */
			int32 LeftOutDepth = 0;
			TArray<FFrame> Frames;
			TArray<TPair<FString, TSharedPtr<FJsonValue>>> Members;
			TArray<TSharedPtr<FJsonValue>> Elements;
			FString PendingKey;
		};

		/**
		 * Hands the library's events to a handler once they pass the checks the tree builder makes. Inside
		 * a container the handler skips, the same checks run and nothing is handed on.
		 */
		class FEventForwarder : public FReadChecks
		{
		public:
			FEventForwarder(rapidjson::InsituStringStream& InStream, IJsonEvents& InEvents) : FReadChecks(InStream), Events(InEvents) {}

			bool Null() { return Scalar() && (Skipped > 0 || GoOn(Events.OnNull())); }
			bool Bool(bool bValue) { return Scalar() && (Skipped > 0 || GoOn(Events.OnBool(bValue))); }
			bool RawNumber(const Ch* Text, rapidjson::SizeType Length, bool)
			{
				if (Skipped > 0) { return CheckNumberText(Text, Length); }
				double Number = 0.0;
				return CheckNumber(Text, Length, Number) && Scalar() && GoOn(Events.OnNumber(Number, Text, (int32)Length));
			}
			bool String(const Ch* Text, rapidjson::SizeType Length, bool)
			{
				return (IsConvertiblePaddedUtf8(Text, Length) || FailSurrogate()) && Scalar() && (Skipped > 0 || GoOn(Events.OnString(Text, (int32)Length)));
			}
			bool Key(const Ch* Text, rapidjson::SizeType Length, bool)
			{
				return (IsConvertiblePaddedUtf8(Text, Length) || FailSurrogate()) && (Skipped > 0 || GoOn(Events.OnKey(Text, (int32)Length)));
			}
			bool StartObject() { return Enter() && (Skipped > 0 ? ++Skipped > 0 : GoOn(Events.OnStartObject()) && TakeSkip('}')); }
			bool EndObject(rapidjson::SizeType) { return Leave() && (Skipped > 0 ? --Skipped >= 0 : GoOn(Events.OnEndObject())); }
			bool StartArray() { return Enter() && (Skipped > 0 ? ++Skipped > 0 : GoOn(Events.OnStartArray()) && TakeSkip(']')); }
			bool EndArray(rapidjson::SizeType) { return Leave() && (Skipped > 0 ? --Skipped >= 0 : GoOn(Events.OnEndArray())); }

			/** The handler asked to stop. */
			bool bStopped = false;
			/** The root value is whole. */
			bool bRootRead = false;

		private:
			bool Scalar()
			{
				bRootRead |= Open == 0;
				return true;
			}
			bool Enter()
			{
				if (!CheckDepth(Open)) { return false; }
				++Open;
				return true;
			}
			bool Leave()
			{
				bRootRead |= --Open == 0;
				return true;
			}
			bool GoOn(bool bGoOn)
			{
				bStopped |= !bGoOn;
				return bGoOn;
			}
			/** After a container's start was handed on: the handler may have asked to skip it. */
			bool TakeSkip(char Close)
			{
				Skipped = Events.bSkipContainer ? 1 : 0;
				Events.bSkipContainer = false;
				if (Skipped > 0)
				{
					// What the library would only check is passed over at once when it is plain; the library
					// then reads the container's closing bracket as that of an empty one.
					const char* End = nullptr;
					if (FindEndOfPlainContents(Stream.src_, Close, End)) { Stream.src_ = const_cast<char*>(End); }
				}
				return true;
			}

			/**
			 * Past a string of the text that needs no unescaping and converts; false for any other string.
			 * At its opening quote.
			 */
			static bool PassPlainString(const char*& At)
			{
				const char* const Start = ++At;
#if defined(__SSE2__)
				// Sixteen bytes at a time up to a quote, a backslash or a control character (the text ends in NULs).
				const __m128i Quote = _mm_set1_epi8('"');
				const __m128i Backslash = _mm_set1_epi8('\\');
				const __m128i Control = _mm_set1_epi8(0x1F);
				while (true)
				{
					const __m128i Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(At));
					const __m128i Stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(Bytes, Quote), _mm_cmpeq_epi8(Bytes, Backslash)),
						_mm_cmpeq_epi8(_mm_max_epu8(Bytes, Control), Control));
					const int Mask = _mm_movemask_epi8(Stops);
					if (Mask != 0)
					{
						At += __builtin_ctz((unsigned)Mask);
						break;
					}
					At += 16;
				}
#else
				while (*At != '"' && *At != '\\' && (unsigned char)*At >= 0x20) { ++At; }
#endif
				if (*At != '"' || !IsConvertiblePaddedUtf8(Start, (size_t)(At - Start))) { return false; }
				++At;
				return true;
			}

			/** Past a number with no exponent, short enough that no reading of it overflows. */
			static bool PassPlainNumber(const char*& At)
			{
				constexpr int32 MaxPlainLength = 100;
				// The run a number without an exponent is made of; when the run is one, the library reads the same run.
				const char* const Start = At;
				while ((*At >= '0' && *At <= '9') || *At == '-' || *At == '.') { ++At; }
				const int32 Length = (int32)(At - Start);
				return *At != 'e' && *At != 'E' && Length <= MaxPlainLength && IsReadableJsonNumber(Start, Length);
			}

			static bool PassWord(const char*& At, const char* Word)
			{
				for (; *Word; ++Word, ++At)
				{
					if (*At != *Word) { return false; }
				}
				return true;
			}

			/**
			 * Where the container opened just before At ends (at its closing bracket, Close), when all it holds
			 * is well formed, within the nesting cap, and made of strings with no escapes, numbers without an
			 * exponent and the three words: what the library and the checks above accept alike. False for
			 * anything else, which the library then reads as it always does. Reads only: nothing is changed.
			 */
			bool FindEndOfPlainContents(const char* At, char Close, const char*& OutEnd) const
			{
				char Closers[MaxNestingDepth + 1];
				int32 Top = 0;
				Closers[Top++] = Close;
				int32 Depth = Open;
				bool bJustOpened = true;
				while (true)
				{
					while (IsJsonWhitespace(*At)) { ++At; }
					bool bValue = true;
					if (bJustOpened && *At == Closers[Top - 1]) { bValue = false; }
					else if (Closers[Top - 1] == '}')
					{
						if (*At != '"' || !PassPlainString(At)) { return false; }
						while (IsJsonWhitespace(*At)) { ++At; }
						if (*At++ != ':') { return false; }
						while (IsJsonWhitespace(*At)) { ++At; }
					}
					bJustOpened = false;
					if (bValue)
					{
						bool bPassed = false;
						switch (*At)
						{
						case '{':
						case '[':
							if (Depth >= MaxNestingDepth) { return false; }
							++Depth;
							Closers[Top++] = *At == '{' ? '}' : ']';
							++At;
							bJustOpened = true;
							continue;
						case '"': bPassed = PassPlainString(At); break;
						case 't': bPassed = PassWord(At, "true"); break;
						case 'f': bPassed = PassWord(At, "false"); break;
						case 'n': bPassed = PassWord(At, "null"); break;
						default: bPassed = PassPlainNumber(At); break;
						}
						if (!bPassed) { return false; }
					}
					// After a value, or at a closing bracket: a comma goes on, a bracket closes.
					while (true)
					{
						while (IsJsonWhitespace(*At)) { ++At; }
						if (*At == ',' && bValue) { ++At; break; }
						if (*At != Closers[Top - 1]) { return false; }
						if (Top == 1)
						{
							OutEnd = At;
							return true;
						}
						--Top;
						--Depth;
						++At;
						bValue = true;
					}
				}
			}

			IJsonEvents& Events;
			int32 Open = 0;
			/** Containers open inside the skipped one, itself counted. */
			int32 Skipped = 0;
		};

		FString Describe(const FString& Text, size_t Offset, const FString& Message)
		{
			// Line and column, both from 1, as a person looking at the text counts them.
			int32 Line = 1;
			int32 Column = 1;
			const int32 Stop = Offset < (size_t)Text.Len() ? (int32)Offset : Text.Len();
			for (int32 Index = 0; Index < Stop; ++Index)
			{
				if (Text[Index] == TEXT('\n'))
				{
					++Line;
					Column = 1;
				}
				else
				{
					++Column;
				}
			}
			return FString::Printf(TEXT("%s Line: %d Ch: %d"), *Message, Line, Column);
		}

		FString LibraryMessage(rapidjson::ParseErrorCode Code, const FString& Text, size_t Offset)
		{
			// The library names a raw control character in a string as a bad escape.
			if ((Code == rapidjson::kParseErrorStringEscapeInvalid || Code == rapidjson::kParseErrorStringInvalidEncoding)
				&& Offset < (size_t)Text.Len() && Text[(int32)Offset] < 0x20)
			{
				return TEXT("A control character in a string must be escaped.");
			}
			return FString(rapidjson::GetParseError_En(Code));
		}
	}

	namespace
	{
		constexpr unsigned RecursiveFlags = rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseInsituFlag;
		constexpr unsigned IterativeFlags = RecursiveFlags | rapidjson::kParseIterativeFlag;

		/**
		 * Runs the library over padded UTF-8 in place into a handler made over its stream; false when the
		 * text is no whole document (without a message: the caller describes the failure).
		 */
		template <unsigned Flags, typename HandlerType, typename IsWholeType>
		bool RunParser(char* Bytes, size_t Length, HandlerType& Handler, rapidjson::InsituStringStream& Stream, IsWholeType&& IsWhole)
		{
			FParseStackAllocator StackAllocator;
			rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, FParseStackAllocator> Reader(&StackAllocator);
			GLibraryAssertFailed = false;
			const rapidjson::ParseResult Result = Reader.Parse<Flags>(Stream, Handler);
			if (!Handler.Error.IsEmpty() || Result.IsError() || GLibraryAssertFailed || !IsWhole()) { return false; }
			size_t End = Stream.Tell();
			while (End < Length && IsJsonWhitespace(Bytes[End])) { ++End; }
			return End == Length;
		}

		bool ParseParserBytes(char* Bytes, size_t Length, bool bNumbersAsStrings, TConstArrayView<const TCHAR*> LeftOut, TSharedPtr<FJsonValue>& OutValue)
		{
			rapidjson::InsituStringStream Stream(Bytes);
			FTreeBuilder Builder(Stream, bNumbersAsStrings, LeftOut);
			if (!RunParser<IterativeFlags>(Bytes, Length, Builder, Stream, [&Builder]() { return Builder.Root.IsValid(); })) { return false; }
			OutValue = MoveTemp(Builder.Root);
			return true;
		}

		/** The library's copy of the bytes, followed by its padding; null when they are too many. */
		std::unique_ptr<char[]> PaddedCopy(const char* Text, int64 Length)
		{
			if (Length < 0 || (uint64)Length > (uint64)SIZE_MAX - ParserPadding) { return nullptr; }
			std::unique_ptr<char[]> Bytes(new char[(size_t)Length + ParserPadding]);
			std::memcpy(Bytes.get(), Text, (size_t)Length);
			std::memset(Bytes.get() + Length, 0, ParserPadding);
			return Bytes;
		}

		/** Why UTF-8 bytes that did not read are no document: the UTF-16 reader's message, made only now. */
		void DescribeUtf8Failure(const char* Text, int64 Length, bool bNumbersAsStrings, FString& OutError)
		{
			TSharedPtr<FJsonValue> Ignored;
			const FString Wide = FString(FUTF8ToTCHAR(Text, (int32)FMath::Min<int64>(Length, MAX_int32)).Get());
			if (ParseDocument(Wide, bNumbersAsStrings, Ignored, OutError)) { OutError = TEXT("The document is not valid UTF-8."); }
		}
	}

	bool ParseDocumentUtf8(const char* Text, int64 Length, bool bNumbersAsStrings, TSharedPtr<FJsonValue>& OutValue, FString& OutError)
	{
		return ParseDocumentUtf8(Text, Length, bNumbersAsStrings, {}, OutValue, OutError);
	}

	bool ParseDocumentUtf8(const char* Text, int64 Length, bool bNumbersAsStrings, TConstArrayView<const TCHAR*> LeftOut, TSharedPtr<FJsonValue>& OutValue, FString& OutError)
	{
		// The bytes come from outside: invalid UTF-8 inside a string fails its conversion, anywhere
		// else it is no JSON token. Only a failure pays for the UTF-16 text its message is made from.
		std::unique_ptr<char[]> Bytes = PaddedCopy(Text, Length);
		if (!Bytes)
		{
			OutError = TEXT("The document is too large.");
			return false;
		}
		if (ParseParserBytes(Bytes.get(), (size_t)Length, bNumbersAsStrings, LeftOut, OutValue)) { return true; }
		Bytes.reset();
		DescribeUtf8Failure(Text, Length, bNumbersAsStrings, OutError);
		return false;
	}

	bool ReadDocumentEventsUtf8(const char* Text, int64 Length, IJsonEvents& Events, FString& OutError)
	{
		std::unique_ptr<char[]> Bytes = PaddedCopy(Text, Length);
		if (!Bytes)
		{
			OutError = TEXT("The document is too large.");
			return false;
		}
		rapidjson::InsituStringStream Stream(Bytes.get());
		FEventForwarder Forwarder(Stream, Events);
		// The library's recursive descent is quicker than its iterative one; the forwarder refuses a
		// container deeper than the nesting cap before the library goes into it, so the stack stays small.
		const bool bRead = RunParser<RecursiveFlags>(Bytes.get(), (size_t)Length, Forwarder, Stream, [&Forwarder]() { return Forwarder.bRootRead; });
		if (bRead) { return true; }
		OutError.Reset();
		if (Forwarder.bStopped) { return false; }
		Bytes.reset();
		DescribeUtf8Failure(Text, Length, false, OutError);
		return false;
	}

	FString TextOfUtf8(const char* Utf8, int32 Length)
	{
		FString Text;
		Utf8ToString(Utf8, (size_t)FMath::Max(Length, 0), Text);
		return Text;
	}

	bool ParseDocument(const FString& Text, bool bNumbersAsStrings, TSharedPtr<FJsonValue>& OutValue, FString& OutError)
	{
		// Iterative parsing: nesting depth costs heap, never stack. In place: strings are unescaped
		// inside the bytes, so only the conversion to UTF-16 copies them. The bytes are made here,
		// so they are valid UTF-8 apart from lone surrogates, which the string conversion refuses.
		constexpr unsigned Flags = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseInsituFlag;

		std::unique_ptr<char[]> Bytes;
		const size_t Length = ToParserBytes(Text, Bytes);
		rapidjson::InsituStringStream Stream(Bytes.get());
		FTreeBuilder Builder(Stream, bNumbersAsStrings);
		FParseStackAllocator StackAllocator;
		rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, FParseStackAllocator> Reader(&StackAllocator);
		GLibraryAssertFailed = false;
		const rapidjson::ParseResult Result = Reader.Parse<Flags>(Stream, Builder);

		if (!Builder.Error.IsEmpty())
		{
			OutError = Describe(Text, Utf16OffsetOf(Text, Builder.ErrorOffset), Builder.Error);
			return false;
		}
		if (Result.IsError())
		{
			const size_t Offset = Utf16OffsetOf(Text, Result.Offset());
			OutError = Describe(Text, Offset, LibraryMessage(Result.Code(), Text, Offset));
			return false;
		}
		if (GLibraryAssertFailed || !Builder.Root.IsValid())
		{
			OutError = Describe(Text, Utf16OffsetOf(Text, Stream.Tell()), TEXT("Invalid JSON."));
			return false;
		}
		// The library stops at a NUL character; whatever follows it is still trailing text. The bytes
		// from where it stopped are as they were: unescaping only rewrites what it has read.
		size_t End = Stream.Tell();
		while (End < Length && IsJsonWhitespace(Bytes[End]))
		{
			++End;
		}
		if (End != Length)
		{
			OutError = Describe(Text, Utf16OffsetOf(Text, End), TEXT("The document root must not be followed by other values."));
			return false;
		}
		OutValue = MoveTemp(Builder.Root);
		return true;
	}
}

#undef RAPIDJSON_ASSERT
#undef RAPIDJSON_HAS_STDSTRING
#undef RAPIDJSON_SSE2
