// An answer of the library owned by its caller: freed by the hoxen_*_free
// call of its kind when it goes out of scope.
#pragma once

#include <hoxen/hoxen.h>

#include <memory>
#include <tuple>
#include <type_traits>

// The free call of each kind of answer, chosen by the answer's type.
struct freed_by_library {
    void operator()(hoxen_assembly* answer) const { hoxen_assembly_free(answer); }
    void operator()(hoxen_listing* answer) const { hoxen_listing_free(answer); }
    void operator()(hoxen_formatted* answer) const { hoxen_formatted_free(answer); }
    void operator()(hoxen_hover_info* answer) const { hoxen_hover_info_free(answer); }
    void operator()(hoxen_span_list* answer) const { hoxen_span_list_free(answer); }
    void operator()(hoxen_rename_result* answer) const { hoxen_rename_result_free(answer); }
    void operator()(hoxen_completion_list* answer) const { hoxen_completion_list_free(answer); }
    void operator()(hoxen_action_list* answer) const { hoxen_action_list_free(answer); }
    void operator()(hoxen_inlay_hint_list* answer) const { hoxen_inlay_hint_list_free(answer); }
    void operator()(hoxen_symbol_list* answer) const { hoxen_symbol_list_free(answer); }
};

template <typename Answer>
using library_owned = std::unique_ptr<Answer, freed_by_library>;

// The answer a service gives through its last parameter, an Answer**.
template <typename Service>
struct library_answer;
template <typename... Parameters>
struct library_answer<hoxen_status (*)(Parameters...)> {
    using type = std::remove_pointer_t<std::remove_pointer_t<std::tuple_element_t<sizeof...(Parameters) - 1, std::tuple<Parameters...>>>>;
};
