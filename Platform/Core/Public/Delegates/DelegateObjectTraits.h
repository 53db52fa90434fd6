// How a delegate bound to an engine object (BindUObject, BindWeakLambda) tells whether the object
// still exists. The object module specialises this for its objects; any other type counts as
// alive for as long as the binding lasts, as a raw binding does.
#pragma once

#include <type_traits>

namespace UE::Delegates
{
	template <typename UserClass, typename Enable = void>
	struct TWeakObjectTraits
	{
		using FWeak = UserClass*;
		static FWeak MakeWeak(UserClass* Object) { return Object; }
		/** The object, or null once it is gone. */
		static UserClass* Pin(const FWeak& Weak) { return Weak; }
	};
}
