#pragma once

#include "pxr/base/vt/value.h"
#include "pxr/usd/sdf/path.h"

#include <string>
#include <vector>

PXR_NAMESPACE_OPEN_SCOPE
class SdfAssetPath;
class SdfLayerOffset;
class SdfPayload;
class SdfReference;
class SdfTimeCode;
class VtDictionary;
PXR_NAMESPACE_CLOSE_SCOPE

namespace UsdTestWriter
{
	/** Four spaces a nesting level. */
	std::string Indentation(int Level);

	/** Whether a value written as HeldType ("float3") reads back as the same C++ type where DeclaredType ("point3f") is read. */
	bool IsSameKind(const std::string& DeclaredType, const std::string& HeldType);

	/**
	 * Spells values in the text layer's grammar so that the text reader reads them back as they
	 * are. Each call appends to To; on failure it returns false and keeps the first error.
	 */
	class FTextValueWriter
	{
	public:
		const std::string& GetError() const { return Error; }

		/** Keeps the first error; returns false. */
		bool Fail(const std::string& Text);
		/** Adds context around the error a step below reported; returns false. */
		bool Explain(const std::string& Before, const std::string& After);

		static void Number(double Value, std::string& To);
		static void Number(float Value, std::string& To);
		/** A double-quoted string with the escapes the reader undoes. */
		static void Quoted(const std::string& Text, std::string& To);
		/** A dictionary key: bare when the reader takes it bare, else quoted. */
		static void DictionaryKey(const std::string& Name, std::string& To);

		bool Asset(const std::string& Path, std::string& To);
		bool PathText(const pxr::SdfPath& Value, std::string& To);

		/** A value in the typed form, with the type name it is written as in *OutTypeName (empty for None). */
		bool Typed(const pxr::VtValue& Value, int Level, std::string& To, std::string* OutTypeName);
		/** A typed value where the reader reads DeclaredType; refused when it would read back as another type. */
		bool TypedAs(const std::string& DeclaredType, const pxr::VtValue& Value, int Level, std::string& To, const std::string& What);
		/** A value where the reader reads no type (metadata it does not know). */
		bool Untyped(const pxr::VtValue& Value, int Level, std::string& To);
		/** One entry a line at Level, or all on one line when Level is below zero (inside lists). */
		bool Dictionary(const pxr::VtDictionary& Items, int Level, std::string& To);

		/** " (offset = 1; scale = 2; customData = {...})", or nothing for the identity and no data. */
		bool LayerOffset(const pxr::SdfLayerOffset& Offset, const pxr::VtDictionary* CustomData, std::string& To);
		/** "@asset@</Prim> (offset...)" of a reference or payload. */
		bool Arc(const pxr::SdfReference& Item, std::string& To);
		bool Arc(const pxr::SdfPayload& Item, std::string& To);

		/** "[a, b]" with each item spelled by Item(item, To). */
		template <class T, class F>
		bool ItemList(const std::vector<T>& Items, std::string& To, F&& Item)
		{
			To += '[';
			for (size_t Index = 0; Index < Items.size(); ++Index)
			{
				To += Index ? ", " : "";
				if (!Item(Items[Index], To))
				{
					return false;
				}
			}
			To += ']';
			return true;
		}

	protected:
		std::string Error;

	private:
		bool ArcParts(const std::string& AssetPath, const pxr::SdfPath& PrimPath, const pxr::SdfLayerOffset& Offset,
			const pxr::VtDictionary* CustomData, std::string& To);

		bool Element(bool Value, std::string& To);
		bool Element(unsigned char Value, std::string& To);
		bool Element(int Value, std::string& To);
		bool Element(unsigned int Value, std::string& To);
		bool Element(int64_t Value, std::string& To);
		bool Element(uint64_t Value, std::string& To);
		bool Element(pxr::GfHalf Value, std::string& To);
		bool Element(float Value, std::string& To);
		bool Element(double Value, std::string& To);
		bool Element(const pxr::SdfTimeCode& Value, std::string& To);
		bool Element(const std::string& Value, std::string& To);
		bool Element(const pxr::TfToken& Value, std::string& To);
		bool Element(const pxr::SdfAssetPath& Value, std::string& To);
		bool Element(const pxr::GfMatrix4d& Value, std::string& To);
		template <class T, size_t N>
		bool Element(const pxr::GfVec<T, N>& Value, std::string& To);
		template <size_t N>
		bool Element(const pxr::GfMatrixNd<N>& Value, std::string& To);
		template <class T>
		bool Element(const pxr::GfQuat<T>& Value, std::string& To);
		template <class T>
		bool Array(const pxr::VtArray<T>& Values, std::string& To);
	};
}
