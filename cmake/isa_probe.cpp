// Exits 0 when the building machine can run x86-64-v3 code (AVX2, FMA, BMI2).
int main()
{
    __builtin_cpu_init();
    const bool v3 = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma")
                 && __builtin_cpu_supports ("bmi2") && __builtin_cpu_supports ("avx");
    return v3 ? 0 : 1;
}
