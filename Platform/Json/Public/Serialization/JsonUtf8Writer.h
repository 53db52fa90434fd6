// FJsonUtf8Writer: condensed JSON written straight into UTF-8 bytes as it is produced, with no value
// tree in between; the bytes are those WriteObjectUtf8 makes of the same tree. Commas are placed by
// the writer; nesting deeper than MaxNestingDepth marks it failed (the bytes are then not a document).
#pragma once

#include "CoreMinimal.h"
#include "Containers/ArrayView.h"

class FJsonObject;
class FJsonValue;

namespace UE::Json::Private
{
	class JSON_API FJsonUtf8Writer
	{
	public:
		/** Appends to Out. */
		explicit FJsonUtf8Writer(TArray<uint8>& InOut) : Out(InOut) {}

		void BeginObject();
		void EndObject();
		void BeginArray();
		void EndArray();
		/** A member's name; its value follows. */
		void Key(const FString& Name) { Key(*Name, Name.Len()); }
		void Key(const TCHAR* Name, int32 Length);
		/** ASCII names known to need no escape. */
		void KeyAscii(const char* Name);

		/**
		 * Bytes made by another writer of Key, BeginObject and Key (a member that opens an object and
		 * names its first member), written as those calls would write them here.
		 */
		void KeyedObjectKey(TConstArrayView<uint8> Bytes);

		void String(const FString& Value) { String(*Value, Value.Len()); }
		void String(const TCHAR* Value, int32 Length);
		/** Number text as it is, or null when it is no JSON number. */
		void NumberText(const FString& Text);
		void Number(double Value);
		void Bool(bool bValue);
		void Null();
		/** A tree (null for a null pointer), at the place of one value. */
		void Value(const FJsonValue* Tree);
		void Value(const FJsonObject& Tree);

		/** The bytes written so far: the offset the next one goes to. */
		int32 GetWrittenBytes() const { return Out.Num(); }
		/** False once something nested too deeply (a tree that holds a cycle, too). */
		bool IsOk() const { return !bFailed; }

	private:
		void BeforeValue();
		void Open(uint8 Bracket);

		TArray<uint8>& Out;
		/** Per open container: whether it has an element yet. */
		TArray<bool> HasElement;
		bool bAfterKey = false;
		bool bFailed = false;
	};
}
