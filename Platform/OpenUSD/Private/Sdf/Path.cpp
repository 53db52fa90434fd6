/*
 * Checks, splits and joins scene paths such as /A/B.c and /A{v=x}B, kept as plain text. The
 * constructor runs its text through the scanners at the top, and text that does not parse leaves
 * the path empty. Methods that build a new path assemble a string and pass it through that
 * constructor, so an ill-formed result comes back as the empty path. Methods that take a path
 * apart can thus rely on the grammar and look only for its separators. GetParentPath removes one
 * element at a time, and the counting, listing and anchoring methods build on it.
 */
#include "pxr/usd/sdf/path.h"

PXR_NAMESPACE_OPEN_SCOPE

namespace
{
	constexpr size_t NotFound = std::string::npos;

	bool IsIdentStart(unsigned char C)
	{
		// Bytes from 0x80 up are accepted as they come, so UTF-8 names pass without being decoded.
		return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || C == '_' || C >= 0x80;
	}

	bool IsIdentChar(unsigned char C)
	{
		return IsIdentStart(C) || (C >= '0' && C <= '9');
	}

	bool IsVariantChar(unsigned char C)
	{
		return IsIdentChar(C) || C == '-' || C == '|';
	}

	// Returns the index just past the identifier, or NotFound if none starts at I. An index at the
	// end of the text also gives NotFound, which is how a trailing separator gets refused.
	size_t ScanIdent(const std::string& S, size_t I)
	{
		if (I >= S.size() || !IsIdentStart(static_cast<unsigned char>(S[I])))
		{
			return NotFound;
		}
		while (I < S.size() && IsIdentChar(static_cast<unsigned char>(S[I])))
		{
			++I;
		}
		return I;
	}

	size_t ScanNamespaced(const std::string& S, size_t I)
	{
		I = ScanIdent(S, I);
		// Each ':' must be followed by another identifier: "a:b" scans to 3, while "a:" gives
		// NotFound.
		while (I != NotFound && I < S.size() && S[I] == ':')
		{
			I = ScanIdent(S, I + 1);
		}
		return I;
	}

	size_t ScanVariantName(const std::string& S, size_t I)
	{
		// Unlike ScanIdent this cannot fail: a name may start with a digit or be empty, so {v=} is
		// accepted.
		while (I < S.size() && IsVariantChar(static_cast<unsigned char>(S[I])))
		{
			++I;
		}
		return I;
	}

	size_t SkipParentPrefixes(const std::string& S)
	{
		size_t I = 0;
		while (S.compare(I, 3, "../") == 0)
		{
			I += 3;
		}
		return I;
	}

	bool IsParentOnly(const std::string& S, size_t I)
	{
		return S.compare(I, 2, "..") == 0 && I + 2 == S.size();
	}

	bool IsValidPathText(const std::string& S)
	{
		if (S.empty())
		{
			return false;
		}
		size_t I = 0;
		const size_t N = S.size();
		if (S[0] == '/')
		{
			if (N == 1)
			{
				return true;
			}
			I = 1;
		}
		else
		{
			I = SkipParentPrefixes(S);
			if (IsParentOnly(S, I))
			{
				return true;
			}
			if (I < N && S[I] == '.')
			{
				// A relative path may be a property alone, such as .b or ../.b, with no prim name
				// before the dot.
				return ScanNamespaced(S, I + 1) == N;
			}
		}
		for (;;)
		{
			size_t J = ScanIdent(S, I);
			if (J == NotFound)
			{
				return false;
			}
			I = J;
			bool bNameFollowsVariant = false;
			while (I < N && S[I] == '{')
			{
				const size_t Equals = ScanVariantName(S, I + 1);
				if (Equals >= N || S[Equals] != '=')
				{
					return false;
				}
				const size_t Close = ScanVariantName(S, Equals + 1);
				if (Close >= N || S[Close] != '}')
				{
					return false;
				}
				I = Close + 1;
				// A child follows a variant selection without a slash, as in /A{v=x}B. This is set
				// anew for each selection, so in {v=x}{w=y}B only the last one sends the loop back
				// to scan a name.
				bNameFollowsVariant = I < N && IsIdentStart(static_cast<unsigned char>(S[I]));
			}
			if (bNameFollowsVariant)
			{
				continue;
			}
			if (I == N)
			{
				return true;
			}
			if (S[I] == '/')
			{
				// A name has to follow the slash, so /A/ fails on the next turn.
				++I;
				continue;
			}
			if (S[I] == '.')
			{
				return ScanNamespaced(S, I + 1) == N;
			}
			return false;
		}
	}

	// Position of the '.' that starts the property part, or npos.
	size_t PropertyDot(const std::string& S)
	{
		// The dots of leading "../" steps are not property dots, so the search starts after them:
		// in ../A.b it finds index 4, not 0.
		const size_t I = SkipParentPrefixes(S);
		if (IsParentOnly(S, I))
		{
			return NotFound;
		}
		return S.find('.', I);
	}

	SdfPath FromValidText(std::string Text)
	{
		// The constructor checks the text again, so a bad name passed to an Append method ends
		// here as an empty path.
		return SdfPath(Text);
	}
}

SdfPath::SdfPath(const std::string& InText)
{
	if (IsValidPathText(InText))
	{
		Text = InText;
	}
}

const SdfPath& SdfPath::AbsoluteRootPath()
{
	static const SdfPath Root("/");
	return Root;
}

const SdfPath& SdfPath::EmptyPath()
{
	static const SdfPath Empty;
	return Empty;
}

bool SdfPath::IsPropertyPath() const
{
	return !Text.empty() && PropertyDot(Text) != NotFound;
}

bool SdfPath::IsPrimPath() const
{
	return !Text.empty() && Text != "/" && !IsPropertyPath() && Text.back() != '}' && !IsParentOnly(Text, SkipParentPrefixes(Text));
}

bool SdfPath::IsRootPrimPath() const
{
	// The search starts at 1 to pass over the leading slash. Stopping at '{' as well keeps
	// /A{v=x}B from counting as a root prim.
	return IsAbsolutePath() && IsPrimPath() && Text.find_first_of("/{", 1) == NotFound;
}

bool SdfPath::IsPrimVariantSelectionPath() const
{
	return !Text.empty() && Text.back() == '}';
}

bool SdfPath::ContainsPrimVariantSelection() const
{
	return Text.find('{') != NotFound;
}

std::string SdfPath::GetElementString() const
{
	if (Text.empty() || Text == "/")
	{
		return std::string();
	}
	const size_t Dot = PropertyDot(Text);
	if (Dot != NotFound)
	{
		return Text.substr(Dot);
	}
	if (Text.back() == '}')
	{
		return Text.substr(Text.rfind('{'));
	}
	// A name starts after either a slash or a closing brace: both /A/B and /A{v=x}B give B.
	const size_t Separator = Text.find_last_of("/}");
	return Separator == NotFound ? Text : Text.substr(Separator + 1);
}

std::string SdfPath::GetName() const
{
	std::string Element = GetElementString();
	if (!Element.empty() && (Element[0] == '.' || Element[0] == '{'))
	{
		Element = Element.substr(1);
		if (!Element.empty() && Element.back() == '}')
		{
			Element.pop_back();
		}
	}
	return Element;
}

SdfPath SdfPath::GetParentPath() const
{
	if (Text.empty() || Text == "/")
	{
		return SdfPath();
	}
	const size_t Dot = PropertyDot(Text);
	if (Dot != NotFound)
	{
		// Removing a property leaves its owner, so /A{v=x}.b gives /A{v=x}; a bare .b has no owner
		// and gives the empty path.
		return Dot == 0 ? SdfPath() : FromValidText(Text.substr(0, Dot));
	}
	if (Text.back() == '}')
	{
		return FromValidText(Text.substr(0, Text.rfind('{')));
	}
	const size_t Separator = Text.find_last_of("/}");
	if (Separator == NotFound)
	{
		return SdfPath();
	}
	// The brace belongs to the parent and is kept: /A{v=x}B gives /A{v=x}. A slash is dropped
	// instead.
	if (Text[Separator] == '}')
	{
		return FromValidText(Text.substr(0, Separator + 1));
	}
	// For /A, cutting at the slash would leave no text at all, so the root is returned by name.
	if (Separator == 0)
	{
		return AbsoluteRootPath();
	}
	return FromValidText(Text.substr(0, Separator));
}

SdfPath SdfPath::GetPrimPath() const
{
	const size_t Dot = PropertyDot(Text);
	SdfPath Prim = Dot == NotFound ? *this : FromValidText(Text.substr(0, Dot));
	// Only selections at the end are removed: /A{v=x}{w=y}.b becomes /A, but /A{v=x}B keeps its
	// inner selection.
	while (Prim.IsPrimVariantSelectionPath())
	{
		Prim = Prim.GetParentPath();
	}
	return Prim;
}

SdfPath SdfPath::GetPrimOrPrimVariantSelectionPath() const
{
	const size_t Dot = PropertyDot(Text);
	return Dot == NotFound ? *this : FromValidText(Text.substr(0, Dot));
}

std::pair<std::string, std::string> SdfPath::GetVariantSelection() const
{
	if (!IsPrimVariantSelectionPath())
	{
		return {};
	}
	const size_t Open = Text.rfind('{');
	const size_t Equals = Text.find('=', Open);
	// For /A{v=x} the brace is at 2, '=' at 4 and the size is 7, so the set is one character from
	// 3 and the variant is 7 - 4 - 2 = 1 character from 5.
	return {Text.substr(Open + 1, Equals - Open - 1), Text.substr(Equals + 1, Text.size() - Equals - 2)};
}

size_t SdfPath::GetPathElementCount() const
{
	size_t Count = 0;
	// The root is not counted and each selection is an element of its own, so /A{v=x}B.c counts 4.
	for (SdfPath Path = *this; !Path.IsEmpty() && !Path.IsAbsoluteRootPath(); Path = Path.GetParentPath())
	{
		++Count;
	}
	return Count;
}

std::vector<SdfPath> SdfPath::GetPrefixes() const
{
	std::vector<SdfPath> Prefixes;
	for (SdfPath Path = *this; !Path.IsEmpty() && !Path.IsAbsoluteRootPath(); Path = Path.GetParentPath())
	{
		// The walk goes upwards, so inserting at the front puts the shortest first: /A, /A/B,
		// /A/B.c.
		Prefixes.insert(Prefixes.begin(), Path);
	}
	return Prefixes;
}

SdfPath SdfPath::AppendChild(const TfToken& ChildName) const
{
	// The name is checked by itself because "B/C" would still make a well-formed path, but one two
	// levels down.
	if (Text.empty() || IsPropertyPath() || !IsValidIdentifier(ChildName.GetString()))
	{
		return SdfPath();
	}
	if (Text == "/" || Text.back() == '}')
	{
		return FromValidText(Text + ChildName.GetString());
	}
	return FromValidText(Text + "/" + ChildName.GetString());
}

SdfPath SdfPath::AppendProperty(const TfToken& PropertyName) const
{
	if (Text.empty() || Text == "/" || IsPropertyPath())
	{
		return SdfPath();
	}
	return FromValidText(Text + "." + PropertyName.GetString());
}

SdfPath SdfPath::AppendVariantSelection(const std::string& VariantSet, const std::string& Variant) const
{
	if (Text.empty() || Text == "/" || IsPropertyPath())
	{
		return SdfPath();
	}
	return FromValidText(Text + "{" + VariantSet + "=" + Variant + "}");
}

SdfPath SdfPath::AppendElementString(const std::string& Element) const
{
	if (Element.empty())
	{
		return SdfPath();
	}
	if (Element[0] == '.')
	{
		return AppendProperty(TfToken(Element.substr(1)));
	}
	if (Element[0] == '{')
	{
		if (Text.empty() || Text == "/" || IsPropertyPath())
		{
			return SdfPath();
		}
		return FromValidText(Text + Element);
	}
	return AppendChild(TfToken(Element));
}

SdfPath SdfPath::AppendPath(const SdfPath& Relative) const
{
	if (Relative.IsEmpty() || Relative.IsAbsolutePath())
	{
		return SdfPath();
	}
	return Relative.MakeAbsolutePath(*this);
}

bool SdfPath::HasPrefix(const SdfPath& Prefix) const
{
	if (Prefix.Text.empty() || Text.empty())
	{
		return false;
	}
	if (Prefix.Text == "/")
	{
		return IsAbsolutePath();
	}
	if (Text.compare(0, Prefix.Text.size(), Prefix.Text) != 0)
	{
		return false;
	}
	if (Text.size() == Prefix.Text.size() || Prefix.Text.back() == '}')
	{
		return true;
	}
	// The match must end at an element boundary, or /AB would count as lying under /A. A prefix
	// ending in '}' is already at one.
	const char Next = Text[Prefix.Text.size()];
	return Next == '/' || Next == '.' || Next == '{';
}

SdfPath SdfPath::ReplacePrefix(const SdfPath& OldPrefix, const SdfPath& NewPrefix) const
{
	if (!HasPrefix(OldPrefix) || NewPrefix.IsEmpty())
	{
		return *this;
	}
	// The root's slash is also the separator, so only that is cut: /A/B moved from / to /X has the
	// rest A/B and becomes /X/A/B.
	std::string Rest = OldPrefix.Text == "/" ? Text.substr(1) : Text.substr(OldPrefix.Text.size());
	if (OldPrefix.Text == "/")
	{
		if (Rest.empty())
		{
			return NewPrefix;
		}
		return NewPrefix.Text == "/" ? FromValidText("/" + Rest) : FromValidText(NewPrefix.Text + "/" + Rest);
	}
	if (NewPrefix.Text == "/")
	{
		return Rest.empty() ? NewPrefix : FromValidText(Rest);
	}
	return FromValidText(NewPrefix.Text + Rest);
}

SdfPath SdfPath::StripAllVariantSelections() const
{
	if (!ContainsPrimVariantSelection())
	{
		return *this;
	}
	std::string Out;
	for (size_t I = 0; I < Text.size(); ++I)
	{
		if (Text[I] == '{')
		{
			const size_t Close = Text.find('}', I);
			if (Close == NotFound)
			{
				return SdfPath();
			}
			I = Close;
			// The selection stood where a separator is now needed, so /A{v=x}B becomes /A/B.
			// Before a property or another selection no slash is added: /A{v=x}.c becomes /A.c.
			if (I + 1 < Text.size() && Text[I + 1] != '.' && Text[I + 1] != '{')
			{
				Out += '/';
			}
			continue;
		}
		Out += Text[I];
	}
	return FromValidText(Out);
}

SdfPath SdfPath::MakeAbsolutePath(const SdfPath& Anchor) const
{
	if (IsAbsolutePath() || Text.empty())
	{
		return *this;
	}
	if (!Anchor.IsAbsolutePath())
	{
		return SdfPath();
	}
	SdfPath Base = Anchor;
	size_t I = 0;
	while (Text.compare(I, 3, "../") == 0)
	{
		// Each "../" climbs one element from the anchor: ../B against /A/C gives /A/B. Climbing
		// past the root makes Base empty and it stays so.
		Base = Base.GetParentPath();
		I += 3;
	}
	if (IsParentOnly(Text, I))
	{
		// The final ".." has no slash, so the loop did not count it and one more step is taken
		// here.
		return Base.GetParentPath();
	}
	if (Base.IsEmpty())
	{
		return SdfPath();
	}
	const std::string Rest = Text.substr(I);
	// Rest has at least one character, because the constructor refuses text that ends in "../".
	if (Rest[0] == '.')
	{
		return Base.AppendProperty(TfToken(Rest.substr(1)));
	}
	return FromValidText(Base.Text == "/" ? "/" + Rest : Base.Text + "/" + Rest);
}

bool SdfPath::IsValidIdentifier(const std::string& Name)
{
	// The scan must reach the end of the name. An empty name gives NotFound, which never equals
	// its size of 0.
	return ScanIdent(Name, 0) == Name.size();
}

bool SdfPath::IsValidNamespacedIdentifier(const std::string& Name)
{
	return ScanNamespaced(Name, 0) == Name.size();
}

PXR_NAMESPACE_CLOSE_SCOPE
