// The strict JSON reader: RapidJSON tokenises the UTF-16 text, the handler below builds the engine's tree.
#include "Serialization/JsonSerializer.h"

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
#include <rapidjson/reader.h>
#include <rapidjson/error/en.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace UE::Json::Private
{
	namespace
	{
		using FUtf16 = rapidjson::UTF16<char16_t>;

		/** The text as a stream of known length; the end reads as NUL, as the library expects. */
		class FTextStream
		{
		public:
			using Ch = char16_t;

			FTextStream(const TCHAR* InBegin, int32 Length) : Begin(InBegin), Current(InBegin), End(InBegin + Length) {}

			Ch Peek() const { return Current < End ? *Current : 0; }
			Ch Take() { return Current < End ? *Current++ : 0; }
			size_t Tell() const { return (size_t)(Current - Begin); }

			Ch* PutBegin() { return nullptr; }
			void Put(Ch) {}
			void Flush() {}
			size_t PutEnd(Ch*) { return 0; }

			const TCHAR* Begin;
			const TCHAR* Current;
			const TCHAR* End;
		};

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

		/** Builds FJsonValues from the library's events, with the depth cap and the checks the library lacks. */
		class FTreeBuilder
		{
		public:
			using Ch = char16_t;

			FTreeBuilder(const FTextStream& InStream, bool bInNumbersAsStrings) : Stream(InStream), bNumbersAsStrings(bInNumbersAsStrings) {}

			bool Null() { return Add(MakeShared<FJsonValueNull>()); }
			bool Bool(bool bValue) { return Add(MakeShared<FJsonValueBoolean>(bValue)); }
			bool RawNumber(const Ch* Text, rapidjson::SizeType Length, bool bCopy)
			{
				// The library's copy of number text overlaps its own source on the stack and comes out garbled,
				// so take the text from the source, which ends here.
				const size_t EndOffset = Stream.Tell();
				if (EndOffset < Length)
				{
					return Fail(TEXT("Invalid number."), EndOffset);
				}
				const TCHAR* Start = Stream.Begin + (EndOffset - Length);
				double Number = 0.0;
				if (!TryParseJsonNumber(Start, (int32)Length, Number))
				{
					return Fail(TEXT("Invalid number."), EndOffset - Length);
				}
				FString Source((int32)Length, Start);
				if (bNumbersAsStrings)
				{
					return Add(MakeShared<FJsonValueNumberString>(Source));
				}
				return Add(MakeShared<FJsonValueNumber>(Number, MoveTemp(Source)));
			}
			bool String(const Ch* Text, rapidjson::SizeType Length, bool bCopy)
			{
				if (!CheckSurrogates(Text, Length))
				{
					return false;
				}
				return Add(MakeShared<FJsonValueString>(FString((int32)Length, Text)));
			}
			bool Key(const Ch* Text, rapidjson::SizeType Length, bool bCopy)
			{
				if (!CheckSurrogates(Text, Length))
				{
					return false;
				}
				PendingKey = FString((int32)Length, Text);
				return true;
			}
			bool StartObject() { return Enter(false); }
			bool EndObject(rapidjson::SizeType)
			{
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
			bool StartArray() { return Enter(true); }
			bool EndArray(rapidjson::SizeType)
			{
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

			// Numbers always arrive as text (kParseNumbersAsStringsFlag).
			bool Int(int) { return false; }
			bool Uint(unsigned) { return false; }
			bool Int64(int64_t) { return false; }
			bool Uint64(uint64_t) { return false; }
			bool Double(double) { return false; }

			TSharedPtr<FJsonValue> Root;
			FString Error;
			size_t ErrorOffset = 0;

		private:
			/** An open object or array: where its members or elements begin, and the key it is the value of. */
			struct FFrame
			{
				int32 First = 0;
				bool bArray = false;
				FString Key;
			};

			bool Enter(bool bArray)
			{
				if (Frames.Num() >= MaxNestingDepth)
				{
					return Fail(FString::Printf(TEXT("Nesting is deeper than %d levels."), MaxNestingDepth), Stream.Tell());
				}
				FFrame& Frame = Frames.AddDefaulted_GetRef();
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

			// Raw text is checked by the library; an escaped lone surrogate (\udc00) slips through as one code unit.
			bool CheckSurrogates(const Ch* Text, rapidjson::SizeType Length)
			{
				for (rapidjson::SizeType Index = 0; Index < Length; ++Index)
				{
					const Ch Char = Text[Index];
					if (Char >= 0xD800 && Char <= 0xDBFF && Index + 1 < Length && Text[Index + 1] >= 0xDC00 && Text[Index + 1] <= 0xDFFF)
					{
						++Index;
					}
					else if (Char >= 0xD800 && Char <= 0xDFFF)
					{
						return Fail(TEXT("A \\u escape names half of a surrogate pair."), Stream.Tell());
					}
				}
				return true;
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

			const FTextStream& Stream;
			const bool bNumbersAsStrings;
			TArray<FFrame> Frames;
			TArray<TPair<FString, TSharedPtr<FJsonValue>>> Members;
			TArray<TSharedPtr<FJsonValue>> Elements;
			FString PendingKey;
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

		bool IsJsonWhitespace(TCHAR Char)
		{
			return Char == TEXT(' ') || Char == TEXT('\t') || Char == TEXT('\n') || Char == TEXT('\r');
		}
	}

	bool ParseDocument(const FString& Text, bool bNumbersAsStrings, TSharedPtr<FJsonValue>& OutValue, FString& OutError)
	{
		// Iterative parsing: nesting depth costs heap, never stack.
		constexpr unsigned Flags = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseValidateEncodingFlag;

		FTextStream Stream(*Text, Text.Len());
		FTreeBuilder Builder(Stream, bNumbersAsStrings);
		FParseStackAllocator StackAllocator;
		rapidjson::GenericReader<FUtf16, FUtf16, FParseStackAllocator> Reader(&StackAllocator);
		GLibraryAssertFailed = false;
		const rapidjson::ParseResult Result = Reader.Parse<Flags>(Stream, Builder);

		if (!Builder.Error.IsEmpty())
		{
			OutError = Describe(Text, Builder.ErrorOffset, Builder.Error);
			return false;
		}
		if (Result.IsError())
		{
			OutError = Describe(Text, Result.Offset(), LibraryMessage(Result.Code(), Text, Result.Offset()));
			return false;
		}
		if (GLibraryAssertFailed || !Builder.Root.IsValid())
		{
			OutError = Describe(Text, Stream.Tell(), TEXT("Invalid JSON."));
			return false;
		}
		// The library stops at a NUL character; whatever follows it is still trailing text.
		size_t End = Stream.Tell();
		while (End < (size_t)Text.Len() && IsJsonWhitespace(Text[(int32)End]))
		{
			++End;
		}
		if (End != (size_t)Text.Len())
		{
			OutError = Describe(Text, End, TEXT("The document root must not be followed by other values."));
			return false;
		}
		OutValue = MoveTemp(Builder.Root);
		return true;
	}
}
