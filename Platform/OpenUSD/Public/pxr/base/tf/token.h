/*
 * Wraps a string as a distinct name type that can be compared, ordered, hashed and printed. Each
 * token owns its text, so copying and comparing cost what they do for a string. Equality and
 * hashing both use the whole text, which keeps tokens usable as keys in unordered containers.
 */
#pragma once

#include "pxr/pxr.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

PXR_NAMESPACE_OPEN_SCOPE

/** A name: a schema, attribute, metadata or prim name. Compares by its text. */
class TfToken
{
public:
	TfToken() = default;
	TfToken(const std::string& InText) : Text(InText) {}
	TfToken(std::string&& InText) : Text(std::move(InText)) {}
	/* A null pointer gives an empty token. */
	TfToken(const char* InText) : Text(InText ? InText : "") {}

	const std::string& GetString() const { return Text; }
	const char* GetText() const { return Text.c_str(); }
	size_t size() const { return Text.size(); }
	bool IsEmpty() const { return Text.empty(); }
	size_t Hash() const { return std::hash<std::string>()(Text); }

	bool operator==(const TfToken& Other) const { return Text == Other.Text; }
	bool operator!=(const TfToken& Other) const { return Text != Other.Text; }
	bool operator==(const std::string& Other) const { return Text == Other; }
	bool operator!=(const std::string& Other) const { return Text != Other; }
	/* Without this overload a literal could convert to either TfToken or std::string, and the
	   comparison would be ambiguous. Other must not be null. */
	bool operator==(const char* Other) const { return Text == Other; }
	bool operator!=(const char* Other) const { return Text != Other; }
	bool operator<(const TfToken& Other) const { return Text < Other.Text; }

	struct HashFunctor
	{
		size_t operator()(const TfToken& Token) const { return Token.Hash(); }
	};

private:
	std::string Text;
};

using TfTokenVector = std::vector<TfToken>;

inline std::ostream& operator<<(std::ostream& Out, const TfToken& Token)
{
	return Out << Token.GetString();
}

PXR_NAMESPACE_CLOSE_SCOPE

template <>
struct std::hash<pxr::TfToken>
{
	/* Lets standard unordered containers take TfToken keys without naming HashFunctor; both give
	   the same hash. */
	size_t operator()(const pxr::TfToken& Token) const { return Token.Hash(); }
};
