/*
 * Stores a value of any copyable type behind a shared pointer to a type-erased holder.
 * Construction picks Holder<T> from the argument's decayed type, and reads compare the stored
 * type_info with the requested type before casting back. Copies of a VtValue share one const
 * holder, so changing a value means assigning a new one. The traits ahead of the class tell the
 * holder whether its type is an array and what name to report.
 */
#pragma once

#include "pxr/base/gf/half.h"
#include "pxr/base/gf/matrix4d.h"
#include "pxr/base/gf/quat.h"
#include "pxr/base/gf/vec.h"
#include "pxr/base/tf/token.h"
#include "pxr/base/vt/array.h"

#include <cstdint>

#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>

PXR_NAMESPACE_OPEN_SCOPE

template <class T>
struct Vt_IsArray : std::false_type
{
};
// Matches VtArray instances only; other containers, std::vector among them, fall to the false case
// above.
template <class T>
struct Vt_IsArray<VtArray<T>> : std::true_type
{
};

/** The readable name of a held type ("GfVec3f", "VtArray<int>"); defined for the types layers hold. */
template <class T>
struct Vt_TypeName
{
	// Fallback for types without a VT_TYPE_NAME entry; the text depends on the compiler and may be
	// mangled.
	static const char* Get() { return typeid(T).name(); }
};

// Declared ahead because the name table below specializes on both types before they are defined.
class VtValue;
class VtDictionary;

// Readable type names of the values a layer can hold.
#define VT_TYPE_NAME(Type, Name) \
	template <> \
	struct Vt_TypeName<Type> \
	{ \
		static const char* Get() { return Name; } \
	}; \
	template <> \
	struct Vt_TypeName<VtArray<Type>> \
	{ \
		static const char* Get() { return "VtArray<" Name ">"; } \
	};

// Each entry names both the type and its array: the int entry yields "int" and "VtArray<int>". An
// entry must come before anything instantiates the name of that type.
VT_TYPE_NAME(bool, "bool")
VT_TYPE_NAME(unsigned char, "unsigned char")
VT_TYPE_NAME(int, "int")
VT_TYPE_NAME(unsigned int, "unsigned int")
VT_TYPE_NAME(int64_t, "int64_t")
VT_TYPE_NAME(uint64_t, "uint64_t")
VT_TYPE_NAME(GfHalf, "GfHalf")
VT_TYPE_NAME(float, "float")
VT_TYPE_NAME(double, "double")
VT_TYPE_NAME(std::string, "string")
VT_TYPE_NAME(TfToken, "TfToken")
VT_TYPE_NAME(GfVec2d, "GfVec2d")
VT_TYPE_NAME(GfVec2f, "GfVec2f")
VT_TYPE_NAME(GfVec2h, "GfVec2h")
VT_TYPE_NAME(GfVec2i, "GfVec2i")
VT_TYPE_NAME(GfVec3d, "GfVec3d")
VT_TYPE_NAME(GfVec3f, "GfVec3f")
VT_TYPE_NAME(GfVec3h, "GfVec3h")
VT_TYPE_NAME(GfVec3i, "GfVec3i")
VT_TYPE_NAME(GfVec4d, "GfVec4d")
VT_TYPE_NAME(GfVec4f, "GfVec4f")
VT_TYPE_NAME(GfVec4h, "GfVec4h")
VT_TYPE_NAME(GfVec4i, "GfVec4i")
VT_TYPE_NAME(GfMatrix2d, "GfMatrix2d")
VT_TYPE_NAME(GfMatrix3d, "GfMatrix3d")
VT_TYPE_NAME(GfMatrix4d, "GfMatrix4d")
VT_TYPE_NAME(GfQuatd, "GfQuatd")
VT_TYPE_NAME(GfQuatf, "GfQuatf")
VT_TYPE_NAME(GfQuath, "GfQuath")
VT_TYPE_NAME(VtValue, "VtValue")
VT_TYPE_NAME(VtDictionary, "VtDictionary")


/** A value of any type, shared and immutable once made; copies are cheap. */
class VtValue
{
public:
	VtValue() = default;
	// VtValue itself is excluded so that copying shares the holder instead of nesting one value in
	// another. Character pointers, and literals that decay to them, are excluded so that text is
	// held as std::string.
	template <class T, class = std::enable_if_t<!std::is_same_v<std::decay_t<T>, VtValue> && !std::is_same_v<std::decay_t<T>, const char*> && !std::is_same_v<std::decay_t<T>, char*>>>
	VtValue(T&& Value) : Held(std::make_shared<Holder<std::decay_t<T>>>(std::forward<T>(Value)))
	{
	}
	// Text must not be null.
	VtValue(const char* Text) : VtValue(std::string(Text)) {}

	template <class T>
	static VtValue Take(T& Value)
	{
		VtValue Out(std::move(Value));
		// Resets the source to a fresh default, since a move alone may leave its content
		// unspecified.
		Value = T();
		return Out;
	}

	bool IsEmpty() const { return !Held; }
	template <class T>
	bool IsHolding() const
	{
		// The type must match exactly, with no conversion: a value made from the int 1 is not
		// holding a double.
		return Held && Held->Type() == typeid(T);
	}
	/** The held value; a default value when another type is held. */
	template <class T>
	const T& Get() const
	{
		if (IsHolding<T>())
		{
			return static_cast<const Holder<T>*>(Held.get())->Value;
		}
		// One default per type, kept for the life of the program, so the returned reference stays
		// valid even for an empty value.
		static const T Default{};
		return Default;
	}
	template <class T>
	const T& UncheckedGet() const
	{
		// Neither emptiness nor type is checked here; call IsHolding<T>() with the same T first.
		return static_cast<const Holder<T>*>(Held.get())->Value;
	}
	template <class T>
	T GetWithDefault(const T& Default = T()) const
	{
		return IsHolding<T>() ? UncheckedGet<T>() : Default;
	}
	const std::type_info& GetType() const { return Held ? Held->Type() : typeid(void); }
	std::string GetTypeName() const { return Held ? Held->TypeName() : std::string("void"); }
	bool IsArrayValued() const { return Held && Held->IsArray(); }
	size_t GetArraySize() const { return Held ? Held->ArraySize() : 0; }

	bool operator==(const VtValue& Other) const
	{
		// Two empty values are equal; an empty one never equals a held one.
		if (!Held || !Other.Held)
		{
			return !Held && !Other.Held;
		}
		// The types must be compared first, because Equals() casts the other holder without
		// checking.
		return Held->Type() == Other.Held->Type() && Held->Equals(*Other.Held);
	}
	bool operator!=(const VtValue& Other) const { return !(*this == Other); }
	template <class T, class = std::enable_if_t<!std::is_same_v<std::decay_t<T>, VtValue>>>
	bool operator==(const T& Other) const
	{
		return IsHolding<T>() && UncheckedGet<T>() == Other;
	}

private:
	struct HolderBase
	{
		virtual ~HolderBase() = default;
		virtual const std::type_info& Type() const = 0;
		virtual std::string TypeName() const = 0;
		virtual bool Equals(const HolderBase& Other) const = 0;
		virtual bool IsArray() const = 0;
		virtual size_t ArraySize() const = 0;
	};
	// Because Equals() is virtual, a held type needs operator== even if its values are never
	// compared.
	template <class T>
	struct Holder final : HolderBase
	{
		template <class U>
		explicit Holder(U&& In) : Value(std::forward<U>(In))
		{
		}
		const std::type_info& Type() const override { return typeid(T); }
		std::string TypeName() const override { return Vt_TypeName<T>::Get(); }
		bool Equals(const HolderBase& Other) const override
		{
			return Value == static_cast<const Holder&>(Other).Value;
		}
		bool IsArray() const override { return Vt_IsArray<T>::value; }
		size_t ArraySize() const override
		{
			// The branch is chosen at compile time because a type such as int has no size() to
			// call.
			if constexpr (Vt_IsArray<T>::value)
			{
				return Value.size();
			}
			else
			{
				return 0;
			}
		}
		T Value;
	};

	// Null means empty. The pointee is const, so no copy can alter what the others see.
	std::shared_ptr<const HolderBase> Held;
};

PXR_NAMESPACE_CLOSE_SCOPE
