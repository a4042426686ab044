/* Weak no-op coverage callbacks, so that programs compiled with
   -fsanitize-coverage link without the fuzzing driver (see mutate_main.cpp). */
#include <stdint.h>
/* Each definition is weak, so a strong definition of the same symbol elsewhere in the link
   replaces it without a duplicate-symbol error. */
#define WEAK __attribute__((weak))
WEAK void __sanitizer_cov_trace_pc(void) {}
/* The void casts only silence unused-parameter warnings; every callback here ignores its operands
   and returns at once. */
WEAK void __sanitizer_cov_trace_const_cmp1(uint8_t a, uint8_t b) { (void)a, (void)b; }
WEAK void __sanitizer_cov_trace_const_cmp2(uint16_t a, uint16_t b) { (void)a, (void)b; }
WEAK void __sanitizer_cov_trace_const_cmp4(uint32_t a, uint32_t b) { (void)a, (void)b; }
WEAK void __sanitizer_cov_trace_const_cmp8(uint64_t a, uint64_t b) { (void)a, (void)b; }
WEAK void __sanitizer_cov_trace_cmp1(uint8_t a, uint8_t b) { (void)a, (void)b; }
WEAK void __sanitizer_cov_trace_cmp2(uint16_t a, uint16_t b) { (void)a, (void)b; }
WEAK void __sanitizer_cov_trace_cmp4(uint32_t a, uint32_t b) { (void)a, (void)b; }
WEAK void __sanitizer_cov_trace_cmp8(uint64_t a, uint64_t b) { (void)a, (void)b; }
WEAK void __sanitizer_cov_trace_cmpf(float a, float b) { (void)a, (void)b; }
WEAK void __sanitizer_cov_trace_cmpd(double a, double b) { (void)a, (void)b; }
/* This no-op never dereferences the switch callback's pointer argument. */
WEAK void __sanitizer_cov_trace_switch(uint64_t a, uint64_t* b) { (void)a, (void)b; }
