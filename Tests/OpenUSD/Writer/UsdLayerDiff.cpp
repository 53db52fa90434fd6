// Compares two layers spec by spec, for the round trips through the writers.
#include "Writer/UsdTestWriter.h"

#include <algorithm>
#include <map>
#include <set>

// Reports how two layers differ as readable lines, or an empty string when they match. DiffLayers
// gathers the paths of both layers, compares spec types and then fields at each path, and leaves
// value equality to SameValue.
PXR_NAMESPACE_USING_DIRECTIVE

namespace UsdTestWriter
{
	namespace
	{
		// Differences past this many are counted, not listed.
		constexpr size_t MaxListedDifferences = 20;

		bool SameValue(const VtValue& A, const VtValue& B)
		{
			if (A == B)
			{
				return true;
			}
			// NaN is unequal to itself; two values that print alike with a NaN in them are the same.
			if (A.GetType() != B.GetType())
			{
				return false;
			}
			// Equal text is accepted only when it contains "nan": (nan, 1) matches another (nan,
			// 1) but not (nan, 2). Other unequal values stay different even if they print alike.
			const std::string Text = ValueText(A);
			return Text.find("nan") != std::string::npos && Text == ValueText(B);
		}

		std::string Described(const VtValue& Value)
		{
			return Value.GetTypeName() + " " + ValueText(Value);
		}
	}

	std::string DiffLayers(const SdfLayer& Expected, const SdfLayer& Actual)
	{
		// Holds the union of both layers' paths, so a spec found in just one of them is reported,
		// and sorts them for a steady order.
		std::set<SdfPath> Paths;
		const auto Collect = [&Paths](const SdfPath& Path) { Paths.insert(Path); };
		Expected.Traverse(SdfPath::AbsoluteRootPath(), Collect);
		Actual.Traverse(SdfPath::AbsoluteRootPath(), Collect);
		std::vector<std::string> Lines;
		for (const SdfPath& Path : Paths)
		{
			const Sdf_Spec* Want = Expected.GetSpec(Path);
			const Sdf_Spec* Got = Actual.GetSpec(Path);
			if (!Want || !Got)
			{
				Lines.push_back(Path.GetString() + ": " + (Want ? "missing" : "not expected"));
				continue;
			}
			if (Want->Type != Got->Type)
			{
				Lines.push_back(Path.GetString() + ": spec type " + std::to_string(int(Got->Type)) + ", expected " + std::to_string(int(Want->Type)));
				continue;
			}
			// Keyed by name, so the order in which fields were set does not matter. The pointers
			// refer into the layers, which are not changed here.
			std::map<std::string, const VtValue*> WantFields;
			std::map<std::string, const VtValue*> GotFields;
			for (const auto& [Name, Value] : Want->Fields)
			{
				WantFields[Name.GetString()] = &Value;
			}
			for (const auto& [Name, Value] : Got->Fields)
			{
				GotFields[Name.GetString()] = &Value;
			}
			for (const auto& [Name, Value] : WantFields)
			{
				const auto Found = GotFields.find(Name);
				if (Found == GotFields.end())
				{
					Lines.push_back(Path.GetString() + ": field '" + Name + "' missing (expected " + Described(*Value) + ")");
				}
				else if (!SameValue(*Value, *Found->second))
				{
					Lines.push_back(Path.GetString() + ": field '" + Name + "' is " + Described(*Found->second) + ", expected " + Described(*Value));
				}
			}
			// The first pass sees only expected fields; this one finds the extras.
			for (const auto& [Name, Value] : GotFields)
			{
				if (!WantFields.count(Name))
				{
					Lines.push_back(Path.GetString() + ": field '" + Name + "' not expected (" + Described(*Value) + ")");
				}
			}
		}
		std::string Out;
		for (size_t Index = 0; Index < std::min(Lines.size(), MaxListedDifferences); ++Index)
		{
			Out += Lines[Index] + "\n";
		}
		// With 23 differences, 20 are listed and the last line says 3 more.
		if (Lines.size() > MaxListedDifferences)
		{
			Out += "... and " + std::to_string(Lines.size() - MaxListedDifferences) + " more\n";
		}
		return Out;
	}
}
