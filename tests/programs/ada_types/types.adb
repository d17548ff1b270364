procedure Types is
   type Vector is array (1 .. 4) of Integer;
   type Color is (Red, Green, Blue);
   for Color use (Red => 0, Green => 1, Blue => 4);
   A : Vector := (others => 7);
   C : Color := Blue;
   pragma Volatile (A);
   pragma Volatile (C);
begin
   A (2) := 3;
   C := Green;
end Types;
